// The page around the player: the stage and its scaling, the transport bar,
// the keys, the settings of the emulated PC, the text screen, the file's
// facts, saving a frame or the play, and links that name a file.
//
// window.zantor tells what the player is doing (for pages that embed it and
// for tests): state ("loading", "ready", "playing", "ended"), paused, the
// exit code of the last play, an error message (or null), the moments
// (performance.now()) of the frames the player showed, the frame number,
// frame count and play time of the last status, how many plays were
// started, and when the page became ready.
'use strict';

const $ = (id) => document.getElementById(id);
const params = new URLSearchParams(location.search);
const canvas = $('screen');
const ctx = canvas.getContext('2d');
const textPanel = $('text');
const stage = $('stage');

const zantor = {
  state: 'loading',
  paused: false,
  exitCode: null,
  error: null,
  frames: [],
  frame: 0,
  frameCount: 0,
  timeMs: 0,
  looping: true,
  plays: 0,
  drawn: 0,        // pictures put on the canvas (at most one an animation frame)
  readyAt: null,   // performance.now() when the page could first play
  text: () => textPanel.textContent,
};
window.zantor = zantor;

const embedded = params.get('embed') === '1';
if (embedded) document.body.classList.add('embed');
if (params.get('controls') === '0') document.body.classList.add('no-controls');
const fixedScale = Math.max(0, parseInt(params.get('scale') || '0', 10) || 0);

let keyQueue = [];
let stopAsked = false;
let picture = null;          // {w, h} of the picture on the canvas
let chosen = null;           // {name, shownName, bytes, facts} of the file to play
let cards = [];

// --- the status line and errors ------------------------------------------------
function setStatus(s, isError = false) {
  const st = $('status');
  st.textContent = s;
  st.classList.toggle('error', isError);
}

// An error: red in the status and over the stage (also when embedded).
function showError(message) {
  zantor.error = message;
  setStatus(message, true);
  const o = $('overlay');
  o.textContent = message;
  o.hidden = false;
}

function clearError() {
  zantor.error = null;
  $('overlay').hidden = true;
  $('status').classList.remove('error');
}

// --- the text screen -------------------------------------------------------------
// The program writes code page 437 text.
const CP437_HIGH =
  'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀' +
  'αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ ';

let textHiddenByUser = false;

function showTextBox(on) {
  $('textbox').hidden = !on;
  $('text-toggle').setAttribute('aria-pressed', on ? 'true' : 'false');
  layout();
}

function addText(bytes) {
  let s = textPanel.textContent;
  for (const b of bytes) {
    if (b === 13 || b === 7) continue;
    if (b === 8) s = s.slice(0, -1);
    else if (b >= 128) s += CP437_HIGH[b - 128];
    else s += String.fromCharCode(b);
  }
  textPanel.textContent = s;
  if (s.trim()) {
    $('text-toggle').hidden = false;
    if (!textHiddenByUser && $('textbox').hidden) showTextBox(true);
  }
  textPanel.scrollTop = textPanel.scrollHeight;
}

function clearText() {
  textPanel.textContent = '';
  $('text-toggle').hidden = true;
  if (!$('textbox').hidden) showTextBox(false);
}

$('text-toggle').addEventListener('click', () => {
  textHiddenByUser = !$('textbox').hidden;
  showTextBox($('textbox').hidden);
});

// --- the picture ------------------------------------------------------------------
// 320x200 and 640x400 fill a 4:3 screen: their pixels are 6/5 as tall as wide.
function pixelAspect(w, h) {
  return (w === 320 && h === 200) || (w === 640 && h === 400) ? 6 / 5 : 1;
}

const narrow = () => window.matchMedia('(max-width: 899px)').matches;

// The largest whole-number scale that fits the stage, centred; shrunk to
// fit (same shape) when even 1:1 does not.  On a narrow screen the picture
// fills the width and the stage is as tall as the picture.  A fixed scale
// of 1 is the native size, without the aspect stretch.
function layout() {
  const w = picture ? picture.w : 320, h = picture ? picture.h : 200;
  const a = pixelAspect(w, h);
  const full = !!document.fullscreenElement;
  if (narrow() && !full && !embedded) {
    $('facts').style.width = '';
    const cw = stage.clientWidth;
    const ch = Math.round(cw * h * a / w);
    stage.style.height = ch + 'px';
    place(cw, ch, cw);
    return;
  }
  stage.style.height = '';
  fitFacts(w, h, a);
  const areaW = stage.clientWidth, areaH = stage.clientHeight;
  let cw, ch;
  if (fixedScale === 1) {
    cw = w; ch = h;
  } else if (fixedScale > 1) {
    cw = w * fixedScale; ch = Math.round(h * fixedScale * a);
  } else {
    const k = scaleIn(w, h, a, areaW, areaH);
    cw = w * k; ch = Math.round(h * k * a);
    if (cw > areaW || ch > areaH) {
      const f = Math.min(areaW / cw, areaH / ch);
      cw = Math.max(1, Math.round(cw * f)); ch = Math.max(1, Math.round(ch * f));
    }
  }
  place(cw, ch, areaW, areaH);
}

// The largest whole-number scale of a w x h picture in areaW x areaH.
function scaleIn(w, h, a, areaW, areaH) {
  let k = 1;
  while (w * (k + 1) <= areaW && Math.round(h * (k + 1) * a) <= areaH) ++k;
  return k;
}

// The column beside the picture (the text screen and the facts) is 240 px
// wide, or down to 150 px when that gives the picture a larger whole-number
// scale; with the text screen in it, it takes the width the picture at that
// scale leaves (the transport bar keeps 680 px), and with the text screen
// alone (no picture yet) up to 660 px.
const FACTS_WIDE = 240, FACTS_NARROW = 150;
function fitFacts(w, h, a) {
  const facts = $('facts');
  if (embedded || document.fullscreenElement) {
    facts.style.width = '';
    return;
  }
  const total = $('main').clientWidth, areaH = stage.clientHeight;
  const k = scaleIn(w, h, a, total - FACTS_WIDE, areaH), k2 = scaleIn(w, h, a, total - FACTS_NARROW, areaH);
  let width = k2 > k ? Math.max(FACTS_NARROW, total - w * k2) : FACTS_WIDE;
  const textOnly = canvas.style.display === 'none';
  if (!$('textbox').hidden && textOnly) width = Math.max(FACTS_WIDE, Math.min(total - 680, 660));  // the text screen alone
  else if (fixedScale) width = FACTS_WIDE;
  else if (!$('textbox').hidden) width = Math.max(width, Math.min(total - w * Math.max(k, k2), 720, total - 680));
  facts.style.width = width + 'px';
}

function place(cw, ch, areaW, areaH = ch) {
  canvas.style.width = cw + 'px';
  canvas.style.height = ch + 'px';
  const atCorner = embedded && !document.fullscreenElement;
  canvas.style.left = (atCorner ? 0 : Math.max(0, Math.floor((areaW - cw) / 2))) + 'px';
  canvas.style.top = (atCorner ? 0 : Math.max(0, Math.floor((areaH - ch) / 2))) + 'px';
}
new ResizeObserver(() => layout()).observe(stage);
window.addEventListener('resize', layout);
document.addEventListener('fullscreenchange', layout);

// The newest frame waits here and is drawn at the next animation frame: when
// the player shows frames faster than the screen refreshes, the ones in
// between are never drawn.
const frameImage = { data: null, w: 0, h: 0, dirty: false };
let drawScheduled = false;

function drawNewest() {
  drawScheduled = false;
  if (!frameImage.dirty) return;
  frameImage.dirty = false;
  if (canvas.width !== frameImage.w || canvas.height !== frameImage.h) {
    canvas.width = frameImage.w;
    canvas.height = frameImage.h;
  }
  ctx.putImageData(frameImage.data, 0, 0);
  ++zantor.drawn;
}

// Drawn now, not at the next animation frame (before saving or reading
// the canvas).
function drawNow() {
  if (frameImage.dirty) drawNewest();
}

function toggleFullScreen() {
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  else stage.requestFullscreen().catch(() => {});
}

// --- the player's exports (web/zantor_web.cpp) ---------------------------------------
const has = (name) => typeof Module['_zantor_web_' + name] === 'function';
function call(name, ...args) {
  if (!has(name)) return false;
  Module['_zantor_web_' + name](...args);
  return true;
}

// --- the transport --------------------------------------------------------------------
function fmtTime(ms) {
  const t = Math.max(0, Math.round(ms / 100));
  const m = Math.floor(t / 600), s = Math.floor(t / 10) % 60, d = t % 10;
  return m + ':' + String(s).padStart(2, '0') + '.' + d;
}

function showCounter() {
  $('counter').textContent = 'frame ' + zantor.frame + ' / ' + zantor.frameCount;
  $('clock').textContent = fmtTime(zantor.timeMs);
}

function updateTransport() {
  const playing = zantor.state === 'playing';
  const live = playing && has('pause');
  const paused = playing && zantor.paused;
  const pb = $('play');
  const showPause = playing && !zantor.paused;
  pb.setAttribute('aria-label', showPause ? 'Pause' : 'Play');
  $('play-shape').setAttribute('d', showPause ? 'M3 2.5h3.5v11H3zM9.5 2.5H13v11H9.5z' : 'M4 2.5v11l9-5.5z');
  pb.title = showPause ? 'Pause (Space)' : 'Play (Space)';
  $('back').disabled = !(live && paused && has('step'));
  $('forward').disabled = !(live && paused && has('step'));
  const seek = $('seek');
  seek.disabled = !(live && has('seek') && zantor.frameCount > 1);
  seek.max = String(Math.max(1, zantor.frameCount));
  if (!seeking) seek.value = String(Math.max(1, zantor.frame));
  seek.setAttribute('aria-valuetext', 'frame ' + zantor.frame + ' of ' + zantor.frameCount);
  $('speed').disabled = !(live && has('speed'));
  $('loop').disabled = !(live && has('loop'));
  $('loop').setAttribute('aria-pressed', zantor.looping ? 'true' : 'false');
  $('stop').disabled = !playing;
  $('save-png').disabled = !picture;
  $('save-gif').disabled = !gifReady();
  showCounter();
}

let seeking = false;

function pauseOrPlay() {
  if (zantor.state !== 'playing') {
    startPlay();
    return;
  }
  if (!has('pause')) return;
  call('pause', zantor.paused ? 0 : 1);
}

function step(delta) {
  if (zantor.state !== 'playing' || !has('step')) return;
  if (!zantor.paused) call('pause', 1);
  call('step', delta);
}

function restart() {
  if (zantor.state === 'playing') call('restart');
  else startPlay();
}

$('play').addEventListener('click', pauseOrPlay);
$('back').addEventListener('click', () => step(-1));
$('forward').addEventListener('click', () => step(1));
$('seek').addEventListener('input', () => {
  seeking = true;
  $('counter').textContent = 'frame ' + $('seek').value + ' / ' + zantor.frameCount;
});
$('seek').addEventListener('change', () => {
  seeking = false;
  call('seek', parseInt($('seek').value, 10));
});
$('speed').addEventListener('change', () => call('speed', parseInt($('speed').value, 10)));
$('loop').addEventListener('click', () => {
  if (zantor.state === 'playing' && call('loop', zantor.looping ? 0 : 1)) return;
  zantor.looping = !zantor.looping;
  updateTransport();
});
$('stop').addEventListener('click', stopPlay);
$('full').addEventListener('click', toggleFullScreen);
$('again').addEventListener('click', () => startPlay());
// A click on the bar gives the keys back to the player (Space then pauses,
// rather than pressing the button again).
$('transport').addEventListener('click', (e) => {
  if (e.detail > 0 && e.target.closest('button')) stage.focus();
});
$('speed').addEventListener('change', () => stage.focus());

// --- the keys ----------------------------------------------------------------------------
const NAMED_KEYS = {
  Escape: 0x011B, Enter: 0x1C0D, Backspace: 0x0E08, Tab: 0x0F09,
  ArrowUp: 0x4800, ArrowDown: 0x5000, ArrowLeft: 0x4B00, ArrowRight: 0x4D00,
  Home: 0x4700, End: 0x4F00, PageUp: 0x4900, PageDown: 0x5100, Insert: 0x5200, Delete: 0x5300,
};

function pcKey(e) {
  if (e.key in NAMED_KEYS) return NAMED_KEYS[e.key];
  const f = /^F([1-9]|10)$/.exec(e.key);
  if (f) return 0x3B00 + (parseInt(f[1], 10) - 1) * 0x100;
  if (e.key.length === 1 && e.key.charCodeAt(0) < 128) {
    let c = e.key.charCodeAt(0);
    if (e.ctrlKey && /[a-z]/i.test(e.key)) c = e.key.toLowerCase().charCodeAt(0) - 96;
    return Module._zantor_web_key_of_char(c);
  }
  return 0;
}

// The character code /KEY= of the play's arguments names (0: none), read as
// the player reads it: a letter as typed, else a number.
let stopKeyOfPlay = 0;
function stopKeyOf(args) {
  let code = 0;
  for (const a of args) {
    const m = /^\/KEY=(.*)$/i.exec(a);
    if (!m) continue;
    const v = m[1];
    if (/^[A-Za-z]/.test(v)) code = v.charCodeAt(0);
    else code = (parseInt(v.trim(), 10) || 0) & 0xFFFF;
  }
  return code;
}

// Space, Left, Right, Home and F are the page's, unless /KEY= names the
// character one of them types.
function pageKey(e) {
  if (e.ctrlKey || e.altKey || e.metaKey) return null;
  const named = (c) => stopKeyOfPlay !== 0 && c.includes(stopKeyOfPlay);
  switch (e.key) {
    case ' ': return named([32]) ? null : pauseOrPlay;
    case 'ArrowLeft': return () => step(-1);
    case 'ArrowRight': return () => step(1);
    case 'Home': return restart;
    case 'f': case 'F': return named([70, 102]) ? null : toggleFullScreen;
    default: return null;
  }
}

document.addEventListener('keydown', (e) => {
  if (e.key === 'F11') {
    e.preventDefault();
    toggleFullScreen();
    return;
  }
  const t = e.target;
  if (t && (t.tagName === 'INPUT' || t.tagName === 'SELECT' || t.tagName === 'TEXTAREA')) return;
  // Buttons keep Space and Enter for themselves.
  if (t && t.tagName === 'BUTTON' && (e.key === ' ' || e.key === 'Enter')) return;
  if (e.altKey || e.metaKey) return;
  const own = pageKey(e);
  if (own) {
    e.preventDefault();
    own();
    return;
  }
  if (zantor.state !== 'playing') return;
  const code = pcKey(e);
  if (code) {
    keyQueue.push(code);
    e.preventDefault();
  }
});

// --- the player's side (called from web/zantor_web.cpp) --------------------------------
var Module = {
  print: (s) => console.log(s),
  printErr: (s) => console.warn(s),
  zantorText(ptr, n) { addText(HEAPU8.subarray(ptr, ptr + n)); },
  zantorClearText() { clearText(); },
  // The canvas goes when the player leaves graphics for text; at the end of
  // a play the last frame stays.
  zantorScreen(on) {
    if (on) canvas.style.display = 'block';
    else if (!zantor.frames.length) canvas.style.display = 'none';
    layout();
  },
  zantorPresent(w, h, ptr) {
    const bytes = new Uint8ClampedArray(HEAPU8.buffer, ptr, w * h * 4);
    if (!frameImage.data || frameImage.w !== w || frameImage.h !== h) {
      frameImage.data = new ImageData(w, h);
      frameImage.w = w;
      frameImage.h = h;
    }
    frameImage.data.data.set(bytes);
    frameImage.dirty = true;
    if (!picture || picture.w !== w || picture.h !== h) {
      picture = { w, h };
      canvas.width = w;
      canvas.height = h;
      layout();
    }
    if (canvas.style.display === 'none') {
      canvas.style.display = 'block';
      layout();
    }
    if (!drawScheduled) {
      drawScheduled = true;
      requestAnimationFrame(drawNewest);
    }
    zantor.frames.push(performance.now());
    recordFrame(frameImage.data);
    if (window.zantorOnFrame) window.zantorOnFrame(frameImage.data);
  },
  // At every frame and change of state.
  zantorStatus(frame, frameCount, timeMs, paused, looping) {
    zantor.frame = frame;
    zantor.frameCount = frameCount;
    zantor.timeMs = timeMs;
    zantor.paused = !!paused;
    zantor.looping = !!looping;
    noteFrameTime(frame, frameCount, timeMs);
    updateTransport();
  },
  zantorNextKey() { return keyQueue.length ? keyQueue.shift() : 0; },
  zantorClosed() { return stopAsked ? 1 : 0; },
  onRuntimeInitialized() { ready(); },
};

// --- the play as a GIF ----------------------------------------------------------------------
// The frames of the play, one for each frame number, kept as first shown
// with the play's time then, for Save GIF.  A picture and the status of
// its frame come one after the other (in either order): a status with a new
// frame number takes the picture not yet numbered, or the next one to come.
const GIF_MEMORY = 256 * 1024 * 1024;
let gif = null;          // {frames: [{rgba, w, h, at}], count, endAt, bytes, tooBig}
let unnumbered = null;   // the picture shown last, when no status has taken it
let awaiting = 0;        // the frame number of a status still without its picture
let awaitingAt = 0;      // and the play's time then
let lastStatusFrame = 0;

function resetRecording() {
  gif = { frames: [], count: 0, endAt: null, bytes: 0, tooBig: false };
  unnumbered = null;
  awaiting = 0;
  lastStatusFrame = 0;
}
resetRecording();

function keepFrame(frame, image, at) {
  if (frame < 1 || gif.tooBig || gif.frames[frame - 1]) return;
  const size = image.width * image.height * 4;
  if (gif.bytes + size > GIF_MEMORY) {
    gif.tooBig = true;
    return;
  }
  gif.bytes += size;
  gif.frames[frame - 1] = { rgba: new Uint8Array(image.data), w: image.width, h: image.height, at };
}

function noteFrameTime(frame, frameCount, timeMs) {
  gif.count = frameCount;
  if (frame !== lastStatusFrame) {
    // Back at frame 1 after the last: the first pass ended now.
    if (frame === 1 && lastStatusFrame === frameCount && gif.endAt === null) gif.endAt = timeMs;
    if (unnumbered) {
      keepFrame(frame, unnumbered, timeMs);
      unnumbered = null;
    } else {
      awaiting = frame;
      awaitingAt = timeMs;
    }
  }
  lastStatusFrame = frame;
}

function recordFrame(image) {
  if (awaiting) {
    keepFrame(awaiting, image, awaitingAt);
    awaiting = 0;
  } else {
    unnumbered = image;
  }
}

function gifReady() {
  if (!gif || gif.tooBig || !gif.count || gif.frames.length !== gif.count) return false;
  for (let i = 0; i < gif.count; ++i) if (!gif.frames[i]) return false;
  return true;
}

// The palette of a frame when it has at most 256 colours (else null) and
// its pixels as indices into it.
function exactPalette(f) {
  const index = new Map();
  const palette = [];
  const pixels = new Uint8Array(f.w * f.h);
  const d = f.rgba;
  for (let i = 0, p = 0; p < pixels.length; i += 4, ++p) {
    const c = (d[i] << 16) | (d[i + 1] << 8) | d[i + 2];
    let k = index.get(c);
    if (k === undefined) {
      if (palette.length === 256) return null;
      k = palette.length;
      index.set(c, k);
      palette.push([d[i], d[i + 1], d[i + 2]]);
    }
    pixels[p] = k;
  }
  return { palette, pixels };
}

async function saveGif() {
  if (!gifReady()) return;
  const { GIFEncoder, quantize, applyPalette } = await import('./gifenc.esm.js');
  const enc = GIFEncoder();
  const frames = gif.frames;
  let reduced = false;
  // Delays in hundredths of a second: the play's clock where each frame
  // starts and where it ends, each in whole hundredths, so that the delays
  // add up to the play's time.  The last frame ends where the pass ended
  // (frame 1 shown again), or, in a play that ended after it, lasts as long
  // as the one before.
  const cs = (ms) => Math.floor(ms / 10);
  for (let i = 0; i < frames.length; ++i) {
    const f = frames[i];
    const end = i + 1 < frames.length ? frames[i + 1].at : gif.endAt;
    let delay;
    if (end !== null && end >= f.at) delay = cs(end) - cs(f.at);
    else delay = i > 0 ? cs(f.at) - cs(frames[i - 1].at) : 10;
    delay = Math.max(1, delay) * 10;
    let ex = exactPalette(f);
    if (!ex) {
      reduced = true;
      const palette = quantize(f.rgba, 256);
      ex = { palette, pixels: applyPalette(f.rgba, palette) };
    }
    enc.writeFrame(ex.pixels, f.w, f.h, { palette: ex.palette, delay, repeat: zantor.looping ? 0 : -1 });
  }
  enc.finish();
  download(new Blob([enc.bytes()], { type: 'image/gif' }), baseName() + '.gif');
  setStatus('Saved ' + baseName() + '.gif (' + frames.length + ' frames' +
    (reduced ? '; frames of more than 256 colours reduced to 256' : '') + ')');
}

function savePng() {
  drawNow();
  const name = baseName() + '-' + String(Math.max(1, zantor.frame)).padStart(4, '0') + '.png';
  canvas.toBlob((blob) => {
    if (blob) download(blob, name);
  }, 'image/png');
}

function baseName() {
  return chosen ? chosen.name.replace(/\.[^.]*$/, '').toLowerCase() : 'zantor';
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
$('save-gif').addEventListener('click', () => saveGif().catch((e) => showError('Save GIF: ' + e.message)));

// --- the file's facts -----------------------------------------------------------------------
// The player's own reading of the file: `zantor --info --json` for it.
function infoFacts(name, bytes) {
  try {
    const path = '/probe/' + name;
    FS.writeFile(path, bytes);
    const json = Module.ccall('zantor_web_info', 'string', ['string'], [path]);
    FS.unlink(path);
    return JSON.parse(json);
  } catch {
    return null;
  }
}

function cardsFor(f) {
  return f.cards.length ? f.cards.join(', ') : 'none of the emulated cards';
}

function showFacts() {
  const dl = $('facts-list');
  dl.textContent = '';
  const add = (k, v) => {
    const dt = document.createElement('dt'), dd = document.createElement('dd');
    dt.textContent = k;
    dd.textContent = v;
    dl.append(dt, dd);
  };
  if (!chosen) return;
  add('Name', chosen.shownName + (chosen.shownName !== chosen.name ? ' (C:\\' + chosen.name + ')' : ''));
  add('Size', chosen.bytes.length.toLocaleString('en') + ' bytes');
  const f = chosen.facts;
  if (!f) {
    add('Kind', 'not an FLI, FLC or FLH file');
    return;
  }
  add('Kind', f.kind + (f.depth ? ', ' + f.depth + '-bit' : ''));
  add('Width × height', f.width + ' × ' + f.height);
  add('Frames', f.frames + (f.records !== f.frames && f.records !== f.frames + 1 ? ' (' + f.records + ' records)' : ''));
  const ms = (x) => (Math.round(x * 10) / 10).toLocaleString('en');
  add('Speed', ms(f.speedMs) + ' ms a frame' + (f.kind === 'FLI' ? ' (' + f.speedRaw + '/70 s)' : '') +
    (f.dosMs !== undefined && Math.abs(f.dosMs - f.speedMs) >= 0.5
      ? '; ' + ms(f.dosMs) + ' ms as the DOS program reads it' : ''));
  add('Ring frame', f.ring ? 'yes' : 'no');
  add('Cards that show it', cardsFor(f));
  if (f.oddities.length) add('Odd', f.oddities.map((o) => o.text).join(' '));
}

// The facts of `zantor --info --json` (the player's own reading: its record
// walk and its mode tables) in the shape showFacts reads.
function fromInfo(j) {
  const f = j && j.files && j.files[0];
  if (!f || !f.animation) return null;
  const sp = f.speed || {};
  const card = (c) => c.card + (c.needs ? ' (with ' + c.needs.replace(/^--hicolor-dac$/, 'the HiColor DAC') + ')' : '');
  return {
    kind: f.kind, width: f.width, height: f.height, depth: f.depth,
    frames: f.frames.header, records: f.frames.records,
    speedMs: sp.frame_ms, speedRaw: sp.field, dosMs: sp.dos_frame_ms,
    ring: f.ring_frame,
    oddities: f.oddities || [],
    cards: (f.cards || []).filter((c) => c.shows).map(card),
  };
}

// --- the settings ---------------------------------------------------------------------------
const VRAM_MIN = 64, VRAM_MAX = 16384;

// The settings as the player and the PC take them, or an error message
// saying which values are good.
function readSettings() {
  const errors = [];
  for (const id of ['vram', 'passes', 'pace']) $(id).classList.remove('bad');
  const vramText = $('vram').value.trim();
  let vram = -1;
  if (vramText) {
    vram = /^\d+$/.test(vramText) ? parseInt(vramText, 10) : NaN;
    if (!(vram >= VRAM_MIN && vram <= VRAM_MAX)) {
      errors.push('Video memory "' + vramText + '" is not a number of KB from ' + VRAM_MIN + ' to ' + VRAM_MAX +
        ' (or empty for the card\'s usual amount)');
      $('vram').classList.add('bad');
    }
  }
  const passes = $('passes').value.trim();
  if (passes && !/^\d+$/.test(passes)) {
    errors.push('Passes "' + passes + '" is not a whole number (empty: until a key stops the play)');
    $('passes').classList.add('bad');
  }
  const pace = $('pace').value.trim();
  if (pace && !/^\d+$/.test(pace)) {
    errors.push('Pace "' + pace + '" is not a whole number (0 to 9, empty: the file\'s own)');
    $('pace').classList.add('bad');
  }
  const card = $('card').value;
  if (!cards.includes(card)) errors.push('No card is called "' + card + '"; the cards are: ' + cards.join(', '));
  const args = [];
  if (passes) args.push('/N=' + passes);
  if (pace) args.push('/SPEED=' + pace);
  const mode = $('mode').value.trim();
  if (mode) args.push('/MODE=' + mode);
  if ($('debug').checked) args.push('/DEBUG');
  args.push(...$('more').value.split(/\s+/).filter(Boolean));
  $('settings-error').textContent = errors.join('. ');
  return errors.length ? { error: errors.join('. ') } : { args, pc: { card, hicolor: $('hicolor').checked, vram } };
}

function openSettings(on) {
  $('settings').hidden = !on;
  $('settings-button').setAttribute('aria-expanded', on ? 'true' : 'false');
  if (on) $('card').focus();
}
$('settings-button').addEventListener('click', () => openSettings($('settings').hidden));
$('settings-close').addEventListener('click', () => { openSettings(false); stage.focus(); });
for (const id of ['vram', 'passes', 'pace', 'card']) $(id).addEventListener('change', readSettings);

// --- choosing and playing ------------------------------------------------------------------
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

function choose(name, bytes) {
  const shownName = name.replace(/^.*[\\/]/, '');
  chosen = { name: dosName(name), shownName, bytes, facts: null };
  chosen.facts = fromInfo(infoFacts(chosen.name, bytes));
  showFacts();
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
  if (!call('stop')) stopAsked = true;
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
  for (const f of FS.readdir('/c')) if (f !== '.' && f !== '..') FS.unlink('/c/' + f);
  FS.writeFile('/c/' + file.name, file.bytes);
  clearText();
  clearError();
  keyQueue = [];
  stopAsked = false;
  zantor.frames = [];
  zantor.exitCode = null;
  zantor.paused = false;
  zantor.frame = 0;
  zantor.frameCount = file.facts ? file.facts.frames : 0;
  zantor.timeMs = 0;
  zantor.state = 'playing';
  ++zantor.plays;
  resetRecording();
  stopKeyOfPlay = stopKeyOf(args);
  canvas.style.display = 'none';
  $('again').hidden = true;
  updateTransport();
  setStatus('Playing ' + file.shownName);
  const line = [file.name, ...args].join(' ');
  running = Module.ccall('zantor_web_play', 'number', ['string', 'string', 'number', 'number', 'number'],
    [line, pc.card, pc.hicolor ? 1 : 0, pc.vram, -1], { async: true });
  // The speed chosen in the bar stays for the next play.
  const speed = parseInt($('speed').value, 10);
  if (speed) setTimeout(() => call('speed', speed), 0);
  let code;
  try {
    code = await running;
  } catch (e) {
    code = -2;
    showError('The player stopped: ' + e.message);
  }
  running = null;
  drawNow();
  zantor.exitCode = code;
  zantor.paused = false;
  zantor.state = 'ended';
  updateTransport();
  if (code === -1) {
    showError('The card ' + pc.card + ' cannot have ' + (pc.vram > 0 ? pc.vram + ' KB of' : 'that') + ' video memory');
  } else if (code > 0) {
    const lines = textPanel.textContent.trim().split('\n').filter((l) => l.trim());
    showError(file.shownName + ': ' + (lines.length ? lines[lines.length - 1].trim() : 'the player ended with exit code ' + code));
  } else if (code === 0) {
    setStatus('Ended ' + file.shownName + (zantor.frames.length ? '' : ' (no frame shown)'));
  }
  if (zantor.frames.length && !pending) $('again').hidden = false;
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
async function chooseAndPlay(name, read) {
  const mine = ++choice;
  let bytes;
  try {
    bytes = await read();
  } catch (e) {
    if (mine === choice) showError(e.message);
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
  choose(name, bytes);
  stage.focus();
  startPlay();
}

async function ready() {
  FS.mkdir('/c');
  FS.mkdir('/probe');
  cards = UTF8ToString(Module._zantor_web_cards()).split('\n').filter(Boolean);
  for (const c of cards) $('card').add(new Option(c, c));
  zantor.state = 'ready';
  zantor.readyAt = performance.now();
  updateTransport();
  setStatus('Open a file (or drop one on the page) or choose a demo');
  // The link's settings, checked.
  const card = params.get('card');
  const problems = [];
  if (card) {
    if (cards.includes(card)) $('card').value = card;
    else problems.push('No card is called "' + card + '"; the cards are: ' + cards.join(', '));
  }
  if (params.get('hicolor') === '1') $('hicolor').checked = true;
  if (params.get('vram')) {
    $('vram').value = params.get('vram');
    const s = readSettings();
    if (s.error) problems.push(s.error);
  }
  const file = params.get('file');
  if (params.has('file') && !file) problems.push('The link names no file (file= is empty)');
  // The link's options stay in the settings, so that Play repeats them.
  const args = (params.get('args') || '').split(/\s+/).filter(Boolean);
  $('more').value = args.join(' ');
  if (file) {
    if ([...$('demo').options].some((o) => o.value === file)) $('demo').value = file;
    const mine = ++choice;
    try {
      const bytes = await fetchFile(file);
      if (mine !== choice) return;
      choose(file, bytes);
    } catch (e) {
      problems.push(e.message);
    }
  }
  // A link with a bad setting plays nothing: its file waits, chosen, for
  // the setting to be put right and Play.
  if (problems.length) {
    zantor.state = 'ended';
    showError(problems.join('. '));
    return;
  }
  if (file) startPlay();
}

$('file').addEventListener('change', () => {
  const f = $('file').files[0];
  if (!f) return;
  chooseAndPlay(f.name, async () => new Uint8Array(await f.arrayBuffer()));
});
$('demo').addEventListener('change', () => {
  const name = $('demo').value;
  if (!name) return;
  chooseAndPlay(name, () => fetchFile(name));
});

// Drag and drop anywhere on the page: the file dropped is chosen and played.
document.addEventListener('dragover', (e) => { e.preventDefault(); document.body.classList.add('dragging'); });
document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
document.addEventListener('drop', (e) => {
  e.preventDefault();
  document.body.classList.remove('dragging');
  const f = e.dataTransfer && e.dataTransfer.files[0];
  if (!f) return;
  chooseAndPlay(f.name, async () => new Uint8Array(await f.arrayBuffer()));
});
