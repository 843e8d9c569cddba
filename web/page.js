// The page around the player: choosing a file and the PC, the canvas and
// its scaling, the keys, the text panel, and links that name a file.
//
// window.zantor tells what the player is doing (for pages that embed it and
// for tests): state ("loading", "ready", "playing", "ended"), the exit code
// of the last play, the moments (performance.now()) of the frames shown, and
// when the page became ready.
'use strict';

const $ = (id) => document.getElementById(id);
const params = new URLSearchParams(location.search);
const canvas = $('screen');
const ctx = canvas.getContext('2d');
const textPanel = $('text');

const zantor = {
  state: 'loading',
  exitCode: null,
  frames: [],
  readyAt: null,   // performance.now() when the page could first play
  text: () => textPanel.textContent,
};
window.zantor = zantor;

let keyQueue = [];
let stopAsked = false;
let picture = null;          // {w, h} of the picture on the canvas
let chosen = null;           // {name, bytes} of the file to play
const fixedScale = Math.max(0, parseInt(params.get('scale') || '0', 10) || 0);

if (params.get('embed') === '1') document.body.classList.add('embed');

function setStatus(s) { $('status').textContent = s; }

// --- the text screen -------------------------------------------------------
// The program writes code page 437 text.
const CP437_HIGH =
  'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀' +
  'αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ ';

function addText(bytes) {
  let s = textPanel.textContent;
  for (const b of bytes) {
    if (b === 13 || b === 7) continue;
    if (b === 8) s = s.slice(0, -1);
    else if (b >= 128) s += CP437_HIGH[b - 128];
    else s += String.fromCharCode(b);
  }
  textPanel.textContent = s;
  textPanel.scrollTop = textPanel.scrollHeight;
}

// --- the picture -------------------------------------------------------------
// 320x200 and 640x400 fill a 4:3 screen: their pixels are 6/5 as tall as wide.
function pixelAspect(w, h) {
  return (w === 320 && h === 200) || (w === 640 && h === 400) ? 6 / 5 : 1;
}

// The largest whole-number scale that fits the stage, centred; shrunk to
// fit (same shape) when even 1:1 does not.  A fixed scale of 1 is the
// native size, without the aspect stretch.
function layout() {
  if (!picture) return;
  const { w, h } = picture;
  const a = pixelAspect(w, h);
  const stage = $('stage');
  const areaW = stage.clientWidth, areaH = stage.clientHeight;
  let cw, ch;
  if (fixedScale === 1) {
    cw = w; ch = h;
  } else if (fixedScale > 1) {
    cw = w * fixedScale; ch = Math.round(h * fixedScale * a);
  } else {
    let k = 1;
    while (w * (k + 1) <= areaW && Math.round(h * (k + 1) * a) <= areaH) ++k;
    cw = w * k; ch = Math.round(h * k * a);
    if (cw > areaW || ch > areaH) {
      const f = Math.min(areaW / cw, areaH / ch);
      cw = Math.max(1, Math.round(cw * f)); ch = Math.max(1, Math.round(ch * f));
    }
  }
  canvas.style.width = cw + 'px';
  canvas.style.height = ch + 'px';
  const embedded = document.body.classList.contains('embed') && !document.fullscreenElement;
  canvas.style.left = (embedded ? 0 : Math.max(0, Math.floor((areaW - cw) / 2))) + 'px';
  canvas.style.top = (embedded ? 0 : Math.max(0, Math.floor((areaH - ch) / 2))) + 'px';
}
window.addEventListener('resize', layout);
document.addEventListener('fullscreenchange', layout);

function toggleFullScreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else $('stage').requestFullscreen().catch(() => {});
}

// --- the keys ------------------------------------------------------------------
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

document.addEventListener('keydown', (e) => {
  if (e.key === 'F11') {
    e.preventDefault();
    toggleFullScreen();
    return;
  }
  const t = e.target;
  if (t && (t.tagName === 'INPUT' || t.tagName === 'SELECT' || t.tagName === 'TEXTAREA')) return;
  if (zantor.state !== 'playing' || e.altKey || e.metaKey) return;
  const code = pcKey(e);
  if (code) {
    keyQueue.push(code);
    e.preventDefault();
  }
});

// --- the player's side (called from web/zantor_web.cpp) ------------------------
var Module = {
  print: (s) => console.log(s),
  printErr: (s) => console.warn(s),
  zantorText(ptr, n) { addText(HEAPU8.subarray(ptr, ptr + n)); },
  zantorClearText() { textPanel.textContent = ''; },
  zantorScreen(on) { canvas.style.display = on ? 'block' : 'none'; },
  zantorPresent(w, h, ptr) {
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
    if (!picture || picture.w !== w || picture.h !== h) {
      picture = { w, h };
      layout();
    }
    ctx.putImageData(new ImageData(new Uint8ClampedArray(HEAPU8.buffer, ptr, w * h * 4), w, h), 0, 0);
    zantor.frames.push(performance.now());
    if (window.zantorOnFrame) window.zantorOnFrame(canvas);
  },
  zantorNextKey() { return keyQueue.length ? keyQueue.shift() : 0; },
  zantorClosed() { return stopAsked ? 1 : 0; },
  onRuntimeInitialized() { ready(); },
};

// --- choosing and playing ----------------------------------------------------------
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
  chosen = { name: dosName(name), bytes };
  setStatus(name + ' (' + bytes.length.toLocaleString('en') + ' bytes) on drive C: as ' + chosen.name);
}

function optionArgs() {
  const args = [];
  const add = (opt, id) => { const v = $(id).value.trim(); if (v) args.push(opt + v); };
  add('/N=', 'passes');
  add('/SPEED=', 'speed');
  add('/MODE=', 'mode');
  if ($('debug').checked) args.push('/DEBUG');
  args.push(...$('more').value.split(/\s+/).filter(Boolean));
  return args;
}

let running = null;  // the play under way

async function play(args, pc) {
  if (!chosen) return;
  if (running) {
    // A new file while one plays: that play ends first, as Stop ends it.
    stopAsked = true;
    await running;
  }
  for (const f of FS.readdir('/c')) if (f !== '.' && f !== '..') FS.unlink('/c/' + f);
  FS.writeFile('/c/' + chosen.name, chosen.bytes);
  textPanel.textContent = '';
  keyQueue = [];
  stopAsked = false;
  zantor.frames = [];
  zantor.exitCode = null;
  zantor.state = 'playing';
  $('play').disabled = true;
  $('stop').disabled = false;
  $('stage').focus();
  setStatus('Playing ' + chosen.name);
  const line = [chosen.name, ...args].join(' ');
  running = Module.ccall('zantor_web_play', 'number', ['string', 'string', 'number', 'number', 'number'],
                         [line, pc.card, pc.hicolor ? 1 : 0, pc.vram, -1], { async: true });
  const code = await running;
  running = null;
  zantor.exitCode = code;
  zantor.state = 'ended';
  $('play').disabled = false;
  $('stop').disabled = true;
  setStatus(code < 0 ? 'The card ' + pc.card + ' cannot have that video memory' : 'Ended (exit code ' + code + ')');
}

function pcFromControls() {
  const vram = parseInt($('vram').value, 10);
  return { card: $('card').value, hicolor: $('hicolor').checked, vram: vram > 0 ? vram : -1 };
}

async function fetchFile(name) {
  const url = new URL(name, location.href);
  // Only files of this site: a link cannot make the page fetch from elsewhere.
  if (url.origin !== location.origin) throw new Error('only files beside the page can be opened');
  const r = await fetch(url);
  if (!r.ok) throw new Error(name + ': ' + r.status + ' ' + r.statusText);
  return new Uint8Array(await r.arrayBuffer());
}

async function ready() {
  FS.mkdir('/c');
  const cards = UTF8ToString(Module._zantor_web_cards()).split('\n').filter(Boolean);
  for (const c of cards) $('card').add(new Option(c, c));
  const card = params.get('card');
  if (card && !cards.includes(card)) {
    setStatus('No card is called "' + card + '"');
    zantor.state = 'ended';
    return;
  }
  if (card) $('card').value = card;
  if (params.get('hicolor') === '1') $('hicolor').checked = true;
  if (params.get('vram')) $('vram').value = params.get('vram');
  zantor.state = 'ready';
  zantor.readyAt = performance.now();
  setStatus('Ready: open a file (or drop one here) or a demo');
  const file = params.get('file');
  if (!file) return;
  try {
    choose(file, await fetchFile(file));
  } catch (e) {
    setStatus(e.message);
    return;
  }
  // The link's options stay in the controls, so that Play repeats them.
  const args = (params.get('args') || '').split(/\s+/).filter(Boolean);
  $('more').value = args.join(' ');
  if ([...$('demo').options].some((o) => o.value === file)) $('demo').value = file;
  play(args, pcFromControls());
}

$('file').addEventListener('change', async () => {
  const f = $('file').files[0];
  if (!f) return;
  choose(f.name, new Uint8Array(await f.arrayBuffer()));
  play(optionArgs(), pcFromControls());
});
$('demo').addEventListener('change', async () => {
  const name = $('demo').value;
  if (!name) return;
  try {
    choose(name, await fetchFile(name));
  } catch (e) {
    setStatus(e.message);
    return;
  }
  play(optionArgs(), pcFromControls());
});
$('play').addEventListener('click', () => play(optionArgs(), pcFromControls()));
$('stop').addEventListener('click', () => { stopAsked = true; });
$('full').addEventListener('click', toggleFullScreen);

// Drag and drop anywhere on the page: the file dropped is chosen and played.
document.addEventListener('dragover', (e) => { e.preventDefault(); document.body.classList.add('dragging'); });
document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
document.addEventListener('drop', async (e) => {
  e.preventDefault();
  document.body.classList.remove('dragging');
  const f = e.dataTransfer && e.dataTransfer.files[0];
  if (!f) return;
  choose(f.name, new Uint8Array(await f.arrayBuffer()));
  play(optionArgs(), pcFromControls());
});
