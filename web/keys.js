// The keys: the page's own (Space, Left, Right, Home, F, L, G, N and P with
// a playlist, F11, Esc in
// full screen or in Settings; Tab, Shift+Tab and the modifiers move about
// the page) and the rest queued for the player as PC key codes.
import * as core from './core.js';
import * as playlist from './playlist.js';
import { closeSettings } from './settings.js';
import { fullScreen, toggleFullScreen, wakeBar } from './stage.js';
import { $, where, zantor } from './status.js';
import { askFrame, pauseOrPlay, restart, step, toggleLoop } from './transport.js';

let keyQueue = [];

// The PC key code of the next key for the player (0: none).
export const nextKey = () => (keyQueue.length ? keyQueue.shift() : 0);

const NAMED_KEYS = {
  Escape: 0x011B, Enter: 0x1C0D, Backspace: 0x0E08,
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
    return core.keyOfChar(c);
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

// A new play with these arguments: no keys queued from the last one.
export function newPlay(args) {
  keyQueue = [];
  stopKeyOfPlay = stopKeyOf(args);
}

// Space, Left, Right, Home, F, L, G (and N, P with a playlist) are the
// page's, unless /KEY= names
// the character one of them types; Esc is the page's while the page is in
// full screen or Settings is open.
function pageKey(e) {
  if (e.ctrlKey || e.altKey || e.metaKey) return null;
  const named = (c) => stopKeyOfPlay !== 0 && c.includes(stopKeyOfPlay);
  const letter = (l) => (named([l.charCodeAt(0), l.toLowerCase().charCodeAt(0)]) ? null : true);
  switch (e.key) {
    case ' ': return named([32]) ? null : pauseOrPlay;
    case 'ArrowLeft': return () => step(-1);
    case 'ArrowRight': return () => step(1);
    case 'Home': return restart;
    case 'f': case 'F': return letter('F') && toggleFullScreen;
    case 'l': case 'L': return letter('L') && toggleLoop;
    case 'g': case 'G': return letter('G') && askFrame;
    case 'n': case 'N': return playlist.size() > 1 && letter('N') && playlist.next;
    case 'p': case 'P': return playlist.size() > 1 && letter('P') && playlist.previous;
    case 'Escape':
      if (!$('settings').hidden) return closeSettings;
      if (fullScreen()) return toggleFullScreen;
      return null;
    default: return null;
  }
}

// Keys that move about the page, never the player's.
const PAGE_ONLY = new Set(['Tab', 'Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'CapsLock', 'NumLock', 'ContextMenu']);

where.host.addEventListener('keydown', (e) => {
  wakeBar();
  if (PAGE_ONLY.has(e.key)) return;
  if (e.key === 'F11') {
    e.preventDefault();
    toggleFullScreen();
    return;
  }
  const t = e.composedPath()[0] || e.target;
  if (e.key === 'Escape' && !$('settings').hidden && t && $('settings').contains(t)) {
    e.preventDefault();
    closeSettings();
    return;
  }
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
