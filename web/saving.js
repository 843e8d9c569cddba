// Saving: the frame on the screen as a PNG, and the play as an animated
// GIF made from the frames it shows.
import { canvasPng } from './stage.js';
import { setStatus, showError, zantor, $ } from './status.js';
import { soundHeard, soundReset } from './sound.js';

// Save GIF records the first whole pass the play shows, from the first
// frame on: every frame goes to the encoder (gif-worker.js, off the page's
// thread) once the next one is shown, with the play's time where it starts
// and where the next begins, so that a frame's delay is never measured
// across a seek, a step back or a restart (such a frame waits for its turn
// in a later pass).  The encoder takes the frames in order and keeps them
// compressed; the frames on their way to it are held to GIF_BACKLOG bytes,
// and one that does not fit is taken in a later pass.
const GIF_BACKLOG = 48 * 1024 * 1024;
let worker = null;
let plays = 0;
let rec = null;          // {play, count, next, taken, inFlight, reduced, reduceMs, wanted}
let held = null;         // the frame shown last: {frame, clock, rgba, w, h}
let unnumbered = null;   // the picture shown last, when no status has taken it
let awaiting = 0;        // the frame number of a status still without its picture
let awaitingAt = null;   // and the PC's clock then
let lastStatusFrame = 0;

function encoder() {
  if (worker) return worker;
  worker = new Worker(new URL('./gif-worker.js', import.meta.url), { type: 'module' });
  worker.onmessage = ({ data: m }) => {
    if (!rec || m.play !== rec.play) return;
    if (m.type === 'done') {
      rec.inFlight -= m.bytes;
      if (m.frame) {
        rec.taken = m.frame;
        rec.reduced = m.reduced;
        rec.reduceMs = m.reduceMs;
      }
      if (rec.wanted) progress();
      if (rec.taken === rec.count && rec.wanted) worker.postMessage({ type: 'finish', play: rec.play, repeat: zantor.looping ? 0 : -1 });
    } else if (m.type === 'gif' && rec.wanted) {
      saved(m.bytes);
    }
    updateSave();
  };
  worker.onerror = (e) => {
    e.preventDefault();
    showError('Save GIF: the encoder cannot run (' + (e.message || 'gif-worker.js') + ')');
    worker = null;
    rec = null;
    updateSave();
  };
  return worker;
}

export function resetRecording() {
  soundReset();
  if (rec && rec.wanted) setStatus('Save GIF cancelled: a new play began');
  rec = null;
  held = null;
  unnumbered = null;
  awaiting = 0;
  lastStatusFrame = 0;
  ++plays;
  updateSave();
}

// A frame shown, numbered, at the PC's clock ({cycles, firstCycles}).
function shown(frame, count, clock, image) {
  if (!count) return;
  if (!rec) {
    rec = { play: plays, count, next: 1, taken: 0, inFlight: 0, reduced: false, reduceMs: 0, wanted: false };
    encoder().postMessage({ type: 'start', play: rec.play, count });
  }
  if (held) {
    // The next frame of the same run (a seek back or a restart runs the
    // player again on a new PC).
    const follows = (frame === held.frame + 1 || (frame === 1 && held.frame === count)) &&
      clock.firstCycles === held.clock.firstCycles && clock.cycles >= held.clock.cycles;
    if (follows) send(held, clock.cycles);
  }
  held = rec.next <= count && frame === rec.next
    ? { frame, clock, rgba: new Uint8Array(image.data), w: image.width, h: image.height } : null;
}

function send(f, end) {
  if (!worker || f.frame !== rec.next || rec.inFlight + f.rgba.length > GIF_BACKLOG) return;
  rec.inFlight += f.rgba.length;
  rec.next = f.frame + 1;
  worker.postMessage({ type: 'frame', play: rec.play, frame: f.frame, w: f.w, h: f.h, rgba: f.rgba.buffer,
    start: f.clock.cycles, end, origin: f.clock.firstCycles }, [f.rgba.buffer]);
}

// The play ended: its last frame, when it is the pass's last, lasts as
// long as the one before.
export function playEnded() {
  if (rec && held && held.frame === rec.count) send(held, null);
  held = null;
  if (rec && rec.wanted && rec.next <= rec.count) {
    rec.wanted = false;
    showError('Save GIF: the play ended at frame ' + rec.next + ' of ' + rec.count +
      ' before a whole pass was recorded; play it again to save it');
  }
  updateSave();
}

export function noteFrameTime(frame, frameCount, clock) {
  if (frame !== lastStatusFrame) {
    if (unnumbered) {
      shown(frame, frameCount, clock, unnumbered);
      unnumbered = null;
    } else {
      awaiting = frame;
      awaitingAt = clock;
    }
  }
  lastStatusFrame = frame;
}

export function recordFrame(image) {
  if (awaiting) {
    shown(awaiting, zantor.frameCount, awaitingAt, image);
    awaiting = 0;
  } else {
    unnumbered = image;
  }
}

// Save GIF can be asked for from the first frame shown.
export function gifReady() {
  return !!rec && !rec.wanted;
}

function updateSave() {
  $('save-gif').disabled = !gifReady();
  $('save-cancel').hidden = !(rec && rec.wanted);
}

function progress() {
  setStatus('Saving ' + baseName() + '.gif: frame ' + rec.taken + ' of ' + rec.count +
    (rec.reduced ? ' (reducing colours: ' + (rec.reduceMs / 1000).toFixed(1) + ' s so far)' : ''));
}

function saveGif() {
  if (!gifReady()) return;
  rec.wanted = true;
  progress();
  if (rec.taken === rec.count) worker.postMessage({ type: 'finish', play: rec.play, repeat: zantor.looping ? 0 : -1 });
  updateSave();
}

function saved(bytes) {
  rec.wanted = false;
  download(new Blob([bytes], { type: 'image/gif' }), baseName() + '.gif');
  setStatus('Saved ' + baseName() + '.gif (' + rec.count + ' frames' +
    (rec.reduced ? '; frames of more than 256 colours reduced to 256 in ' + (rec.reduceMs / 1000).toFixed(1) + ' s' : '') + ')' +
    (soundHeard() ? '; the sound is left out (a GIF has none)' : ''));
}

function cancelGif() {
  if (!rec || !rec.wanted) return;
  rec.wanted = false;
  setStatus('Save GIF cancelled');
  updateSave();
}

function savePng() {
  const name = baseName() + '-' + String(Math.max(1, zantor.frame)).padStart(4, '0') + '.png';
  canvasPng((blob) => {
    if (blob) download(blob, name);
  });
}

// The saved files are named after the file played (its DOS name).
let fileName = null;
export function nameSavesAfter(name) {
  fileName = name;
}

function baseName() {
  return fileName ? fileName.replace(/\.[^.]*$/, '').toLowerCase() : 'zantor';
}

function download(blob, name) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  if (window.zantorOnSave) window.zantorOnSave(name, blob);
}

$('save-png').addEventListener('click', savePng);
$('save-gif').addEventListener('click', saveGif);
$('save-cancel').addEventListener('click', cancelGif);
