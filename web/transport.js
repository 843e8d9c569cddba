// The transport bar: play or pause, step, seek, the counter and the clock,
// speed, loop or once, stop, full screen; and the same acts for the keys.
import * as core from './core.js';
import { gifReady } from './saving.js';
import { hasPicture, stage, toggleFullScreen } from './stage.js';
import { $, zantor } from './status.js';

// Starting and ending plays, set by the page (page.js).
export const plays = { start: () => {}, stop: () => {} };

let seeking = false;

function fmtTime(ms) {
  const t = Math.max(0, Math.round(ms / 100));
  const m = Math.floor(t / 600), s = Math.floor(t / 10) % 60, d = t % 10;
  return m + ':' + String(s).padStart(2, '0') + '.' + d;
}

// The clock counts each pass from its frame 1.
let passStart = 0, lastFrame = 0;
function showCounter() {
  $('counter').textContent = 'frame ' + (seeking ? $('seek').value : zantor.frame) + ' / ' + zantor.frameCount;
  $('clock').textContent = fmtTime(zantor.timeMs - passStart);
}

// At every status: where the pass began, and the speed the play has now
// (a digit typed to the player too).
export function notePace(frame, timeMs, speed) {
  if ((frame === 1 && lastFrame !== 1) || timeMs < passStart) passStart = frame === 1 ? timeMs : 0;
  lastFrame = frame;
  if (zantor.state === 'playing' && document.activeElement !== $('speed')) $('speed').value = String(speed);
}

export function updateTransport() {
  const playing = zantor.state === 'playing';
  const live = playing && core.has('pause');
  const paused = playing && zantor.paused;
  const pb = $('play');
  const showPause = playing && !zantor.paused;
  pb.setAttribute('aria-label', showPause ? 'Pause' : 'Play');
  $('play-shape').setAttribute('d', showPause ? 'M3 2.5h3.5v11H3zM9.5 2.5H13v11H9.5z' : 'M4 2.5v11l9-5.5z');
  pb.title = showPause ? 'Pause (Space)' : 'Play (Space)';
  $('back').disabled = !(live && paused && core.has('step'));
  $('forward').disabled = !(live && paused && core.has('step'));
  const seek = $('seek');
  seek.disabled = !(live && core.has('seek') && zantor.frameCount > 1);
  seek.max = String(Math.max(1, zantor.frameCount));
  if (!seeking) seek.value = String(Math.max(1, zantor.frame));
  seek.setAttribute('aria-valuetext', 'frame ' + zantor.frame + ' of ' + zantor.frameCount);
  // Speed and Loop also choose for the next play.
  $('speed').disabled = !core.has('speed');
  $('loop').disabled = !core.has('loop');
  $('loop').setAttribute('aria-pressed', zantor.looping ? 'true' : 'false');
  $('stop').disabled = !playing;
  $('save-png').disabled = !hasPicture();
  $('save-gif').disabled = !gifReady();
  showCounter();
}

export function pauseOrPlay() {
  if (zantor.state !== 'playing') {
    plays.start();
    return;
  }
  if (!core.has('pause')) return;
  core.control('pause', zantor.paused ? 0 : 1);
}

export function step(delta) {
  if (zantor.state !== 'playing' || !core.has('step')) return;
  if (!zantor.paused) core.control('pause', 1);
  core.control('step', delta);
}

export function restart() {
  if (zantor.state === 'playing') core.control('restart');
  else plays.start();
}

// The speed chosen in the bar, for the next play to keep.
export const chosenSpeed = () => parseInt($('speed').value, 10);

$('play').addEventListener('click', pauseOrPlay);
$('back').addEventListener('click', () => step(-1));
$('forward').addEventListener('click', () => step(1));
// The slider shows the frame under the thumb while it is dragged: a seek
// at most every SEEK_EVERY ms, and the last one where it is let go.
const SEEK_EVERY = 120;
let lastSeek = 0, seekTimer = 0;
function seekToThumb() {
  clearTimeout(seekTimer);
  lastSeek = performance.now();
  core.control('seek', parseInt($('seek').value, 10));
}
$('seek').addEventListener('input', () => {
  seeking = true;
  showCounter();
  const wait = SEEK_EVERY - (performance.now() - lastSeek);
  clearTimeout(seekTimer);
  if (wait <= 0) seekToThumb();
  else seekTimer = setTimeout(seekToThumb, wait);
});
$('seek').addEventListener('change', () => {
  seeking = false;
  seekToThumb();
});
$('speed').addEventListener('change', () => core.control('speed', chosenSpeed()));
// Loop or once: for the play under way, and kept for the next one.
export function toggleLoop() {
  loopWanted = !zantor.looping;
  if (zantor.state === 'playing' && core.control('loop', loopWanted ? 1 : 0)) return;
  zantor.looping = loopWanted;
  updateTransport();
}
let loopWanted = null;   // null: as the play's settings have it
// What a new play is to do of loop or once (null: as its settings say).
export const chosenLoop = () => loopWanted;
$('loop').addEventListener('click', toggleLoop);

// G: a small field for the frame number to go to.
export function askFrame() {
  if (zantor.state !== 'playing' || !core.has('seek')) return;
  const g = $('goto');
  g.hidden = false;
  g.value = '';
  g.focus();
}
function closeAsk() {
  $('goto').hidden = true;
  stage.focus();
}
$('goto').addEventListener('keydown', (e) => {
  if (e.key === 'Enter') {
    const n = parseInt($('goto').value, 10);
    if (n >= 1) core.control('seek', Math.min(n, Math.max(1, zantor.frameCount)));
    closeAsk();
  } else if (e.key === 'Escape') {
    closeAsk();
  } else {
    return;
  }
  e.preventDefault();
  e.stopPropagation();
});
$('goto').addEventListener('blur', () => { $('goto').hidden = true; });

// A click on the picture pauses the play, or goes on.
$('stage').addEventListener('click', (e) => {
  if (e.target.closest('button') || zantor.state !== 'playing' || !zantor.frames.length) return;
  pauseOrPlay();
});
$('stop').addEventListener('click', () => plays.stop());
$('full').addEventListener('click', toggleFullScreen);
$('again').addEventListener('click', () => plays.start());
// A click on the bar gives the keys back to the player (Space then pauses,
// rather than pressing the button again).
$('transport').addEventListener('click', (e) => {
  if (e.detail > 0 && e.target.closest('button')) stage.focus();
});
$('speed').addEventListener('change', () => stage.focus());
