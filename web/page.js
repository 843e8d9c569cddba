// The page around the player: choosing a file (the picker, a drop, the
// demos, a link that names one) and playing it, one play at a time.  The
// stage, the transport bar, the keys, the settings, saving and the facts
// each have a module of their own; core.js holds every call between the
// page and the player's core.
import * as core from './core.js';
import { fromInfo, showFacts } from './facts.js';
import * as keys from './keys.js';
import * as playlist from './playlist.js';
import { nameSavesAfter, noteFrameTime, playEnded, recordFrame, resetRecording } from './saving.js';
import {
  changedSettings, dropLink, inPageWords, readSettings, setCards, takeLink, whenChanged,
} from './settings.js';
import { addText, clearText, drawNow, hideCanvas, lastTextLine, present, screen, stage } from './stage.js';
import { $, clearError, params, setStatus, showError, tell, where, zantor } from './status.js';
import { chosenLoop, chosenSpeed, notePace, plays, updateTransport } from './transport.js';

if (params.get('embed') === '1') where.classes.classList.add('embed');
if (params.get('controls') === '0') where.classes.classList.add('no-controls');

let stopAsked = false;
let advice = null;           // the launcher's line on what went wrong in this play
let stoppedByUser = false;   // the Stop button ended this play
let chosen = null;           // {name, shownName, bytes, facts} of the file to play

// The name the file has on drive C: an 8.3 DOS name made from its own.
function dosName(name) {
  const base = name.replace(/^.*[\\/]/, '').toUpperCase();
  const dot = base.lastIndexOf('.');
  const clean = (s) => s.replace(/[^A-Z0-9_!#$%&'()@^`{}~-]/g, '');
  let stem = clean(dot >= 0 ? base.slice(0, dot) : base).slice(0, 8);
  const ext = dot >= 0 ? clean(base.slice(dot + 1)).slice(0, 3) : '';
  if (!stem) stem = 'ANIM';
  return ext ? stem + '.' + ext : stem;
}

// url: the file's name beside the page when it came from this site (a demo,
// a link), null for a file of the user's own.
function choose(name, bytes, url = null) {
  const shownName = name.replace(/^.*[\\/]/, '');
  chosen = { name: dosName(name), shownName, bytes, facts: null, url };
  chosen.facts = fromInfo(core.info(chosen.name, bytes));
  showFacts(chosen);
  updateLink();
  clearError();
  setStatus(shownName + ' (' + bytes.length.toLocaleString('en') + ' bytes)');
}

// One play at a time: a request while a play runs ends that play first;
// of requests made while waiting, the last one plays.
let running = null;     // the promise of the play under way
let pending = null;     // {args, pc} of the play to start next
let runner = null;      // the loop starting plays one after another

function startPlay(args) {
  if (!chosen) {
    showError('Choose a file first: Open file, drop one on the page, or a demo');
    return;
  }
  const s = readSettings();
  if (s.error) {
    showError(s.error);
    return;
  }
  pending = { args: args || s.args, pc: s.pc, file: chosen };
  if (running) stopPlay();
  if (!runner) runner = runPlays();
}

function stopPlay() {
  if (!running) return;
  if (!core.control('stop')) stopAsked = true;
}

async function runPlays() {
  // Requests made in this turn are taken together.
  await new Promise((r) => setTimeout(r, 0));
  while (pending) {
    const p = pending;
    pending = null;
    await playOnce(p);
    // The player's runtime finishes the call after its promise settles: the
    // next play starts in a turn of its own.
    await new Promise((r) => setTimeout(r, 0));
  }
  runner = null;
}

async function playOnce({ args, pc, file }) {
  clearText();
  clearError();
  keys.newPlay(args);
  stopAsked = false;
  stoppedByUser = false;
  advice = null;
  zantor.frames = [];
  zantor.exitCode = null;
  zantor.paused = false;
  zantor.frame = 0;
  zantor.frameCount = file.facts ? file.facts.perPass : 0;
  zantor.timeMs = 0;
  zantor.state = 'playing';
  ++zantor.plays;
  resetRecording();
  nameSavesAfter(file.name);
  hideCanvas();
  $('again').hidden = true;
  updateTransport();
  setStatus('Playing ' + file.shownName);
  tell('play', { file: file.shownName });
  running = core.play(file, args, pc);
  // The speed and the loop or once chosen in the bar stay for the next play.
  // Play all plays each file of the list once, unless /N= says otherwise.
  const speed = chosenSpeed();
  let loop = chosenLoop();
  if (playlist.playAll() && loop === null && !args.some((a) => /^\/N=/i.test(a))) loop = false;
  if (speed || loop !== null) {
    setTimeout(() => {
      if (speed) core.control('speed', speed);
      if (loop !== null) core.control('loop', loop ? 1 : 0);
    }, 0);
  }
  let code;
  try {
    code = await running;
  } catch (e) {
    code = -2;
    showError('The player stopped: ' + e.message);
  }
  running = null;
  drawNow();
  playEnded();
  zantor.exitCode = code;
  zantor.paused = false;
  zantor.state = 'ended';
  updateTransport();
  let failed = null;
  if (code === -1) {
    failed = 'The card ' + pc.card + ' cannot have ' + (pc.vram > 0 ? pc.vram + ' KB of' : 'that') + ' video memory';
    showError('The card ' + pc.card + ' cannot have ' + (pc.vram > 0 ? pc.vram + ' KB of' : 'that') + ' video memory');
  } else if (code > 0) {
    failed = advice ? inPageWords(advice) : lastTextLine() || 'the player ended with exit code ' + code;
    showError(file.shownName + ': ' + failed);
  } else if (code === 0) {
    setStatus('Ended ' + file.shownName + (zantor.frames.length ? '' : ' (no frame shown)'));
  }
  if (zantor.frames.length && !pending) $('again').hidden = false;
  // What a link set is for its own play: after a failure the next play has
  // the settings as they were.
  dropLink(code !== 0);
  tell('ended', { exitCode: code });
  playlist.ended(failed);
  // Play all: the next file of the list, unless another was chosen or the
  // Stop button ended this one.
  if (playlist.playAll() && !pending && !stoppedByUser && code !== -2) playlist.next();
}

async function fetchFile(name) {
  const url = new URL(name, location.href);
  // Only files of this site: a link cannot make the page fetch from elsewhere.
  if (url.origin !== location.origin) throw new Error(name + ': only files beside the page can be opened');
  const r = await fetch(url);
  if (!r.ok) throw new Error(name + ': ' + (r.status === 404 ? 'no such file beside the page' : r.status + ' ' + r.statusText));
  return new Uint8Array(await r.arrayBuffer());
}

// Choosing is numbered: of choices made while files are still being read,
// only the last one plays.
let choice = 0;
async function chooseAndPlay(name, read, url = null) {
  const mine = ++choice;
  let bytes;
  try {
    bytes = await read();
  } catch (e) {
    if (mine === choice) {
      showError(e.message);
      playlist.ended(e.message);
    }
    return;
  }
  if (mine !== choice) return;
  // The player reads the new file's facts (zantor_web_info) only between
  // plays: the play under way ends first.
  if (running) {
    stopPlay();
    await running.catch(() => {});
    await new Promise((r) => setTimeout(r, 0));
    if (mine !== choice) return;
  }
  choose(name, bytes, url);
  if ($('demo').value !== (url || '')) $('demo').value = '';
  stage.focus();
  startPlay();
}

async function ready() {
  setCards(core.cards());
  whenChanged(updateLink);
  zantor.state = 'ready';
  zantor.readyAt = performance.now();
  updateTransport();
  tell('ready');
  setStatus('Open a file (or drop one on the page) or choose a demo');
  // The link's settings, checked: a bad one is said once and left out.
  const problems = takeLink(params);
  const file = params.get('file');
  if (params.has('file') && !file) problems.push('The link names no file (file= is empty)');
  if (file) {
    if ([...$('demo').options].some((o) => o.value === file)) $('demo').value = file;
    const mine = ++choice;
    try {
      const bytes = await fetchFile(file);
      if (mine !== choice) return;
      choose(file, bytes, file);
    } catch (e) {
      problems.push(e.message);
    }
  }
  // A link with a bad setting plays nothing: its file waits, chosen, for
  // Play with the settings put right.
  if (problems.length) {
    zantor.state = 'ended';
    showError(problems.join('. '));
    return;
  }
  if (file) startPlay();
}

// The snippet that puts the player with this file and these arguments on
// another page of the site.
function embedSnippet() {
  const here = new URL('zantor-player.js', location.href).pathname;
  const args = readSettings().args || [];
  const attr = (v) => v.replace(/&/g, '&amp;').replace(/"/g, '&quot;');
  return `<script type="module" src="${attr(here)}"></script>\n` +
    `<zantor-player src="${attr(chosen && chosen.url ? new URL(chosen.url, location.href).pathname : 'demo.flc')}"` +
    (args.length ? ` args="${attr(args.join(' '))}"` : '') + ' controls></zantor-player>';
}
function openEmbed(on) {
  $('embed').hidden = !on;
  $('embed-button').setAttribute('aria-expanded', on ? 'true' : 'false');
  if (on) {
    $('embed-code').value = embedSnippet();
    $('embed-code').select();
  }
}
$('embed-button').addEventListener('click', () => openEmbed($('embed').hidden));
$('embed-close').addEventListener('click', () => openEmbed(false));
$('embed-copy').addEventListener('click', () => {
  navigator.clipboard.writeText($('embed-code').value).then(() => setStatus('The snippet is copied'),
    () => setStatus('Select the snippet and copy it'));
});

// The page's address holds the file (when it came from this site) and
// every setting that is not the usual one, so that it can be shared.
function updateLink() {
  if (where.guest) return;  // the address is the other page's
  const q = new URLSearchParams();
  if (chosen && chosen.url) q.set('file', chosen.url);
  for (const [k, v] of Object.entries(changedSettings())) q.set(k, v);
  for (const k of ['embed', 'controls', 'scale']) if (params.has(k)) q.set(k, params.get(k));
  const query = q.toString();
  history.replaceState(null, '', location.pathname + (query ? '?' + query : '') + location.hash);
}

// Files of the user's own (a pick or a drop): the playlist, the first one
// playing.
const ownFiles = (files) => [...files].map((f) => ({
  name: f.name, size: f.size, url: null, read: async () => new Uint8Array(await f.arrayBuffer()),
}));
$('file').addEventListener('change', () => {
  if ($('file').files.length) playlist.setList(ownFiles($('file').files));
});
$('demo').addEventListener('change', () => {
  const name = $('demo').value;
  if (!name) return;
  playlist.setList([{ name, size: 0, url: name, read: () => fetchFile(name) }]);
});
playlist.whenOpened((item) => chooseAndPlay(item.name, item.read, item.url));

// Drag and drop anywhere on the page: the files dropped are the playlist.
where.host.addEventListener('dragover', (e) => { e.preventDefault(); where.classes.classList.add('dragging'); });
where.host.addEventListener('dragleave', () => where.classes.classList.remove('dragging'));
where.host.addEventListener('drop', (e) => {
  e.preventDefault();
  where.classes.classList.remove('dragging');
  const files = e.dataTransfer && e.dataTransfer.files;
  if (files && files.length) playlist.setList(ownFiles(files));
});

plays.start = () => startPlay();
plays.stop = () => {
  stoppedByUser = true;
  stopPlay();
};

core.start({
  text: addText,
  clearText,
  advice: (line) => { advice = line; },
  screen,
  present(w, h, bytes) {
    const image = present(w, h, bytes);
    zantor.frames.push(performance.now());
    tell('frame', { frame: zantor.frames.length });
    recordFrame(image);
    if (window.zantorOnFrame) window.zantorOnFrame(image);
  },
  // At every frame and change of state.
  status(frame, frameCount, timeMs, paused, looping, clock, speed) {
    zantor.frame = frame;
    zantor.frameCount = frameCount;
    zantor.timeMs = timeMs;
    zantor.paused = paused;
    zantor.looping = looping;
    noteFrameTime(frame, frameCount, clock);
    notePace(frame, timeMs, speed);
    updateTransport();
  },
  nextKey: keys.nextKey,
  closed: () => stopAsked,
  ready,
});
