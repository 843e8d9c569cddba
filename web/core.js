// The page and the player's core (zantor.js and zantor.wasm, built from
// web/zantor_web.cpp): every call the page makes into the core and every
// call the core makes into the page, each named once here.
//
// The core is emscripten's output, loaded as a classic script beside this
// one; it finds the object window.Module set up here, calls its handlers
// (Module.zantorPresent and the rest, see `handlers` below) and adds its
// exports (Module._zantor_web_*).  The page hands its handlers to start();
// a test may replace one of Module's handlers and the core calls that one.

import { soundOut } from './sound.js';

const EXPORTS = ['play', 'cards', 'key_of_char', 'info', 'pause', 'step', 'seek', 'restart', 'speed', 'loop', 'stop'];

let loaded = false;

// Loads the core with the page's handlers: screen(on), present(w, h, rgba),
// status(frame, frameCount, timeMs, paused, looping, clock, speed) (clock:
// the PC's clock in cycles at the frame and at frame 1 of the run, {cycles,
// firstCycles}; speed: 0 the file's own, 1..9 the player's steps), text(bytes),
// clearText(), advice(line) (what went wrong, in the command line's words,
// at a failure), nextKey() (the PC key code of the next key, 0 none),
// closed() (the page ended the play) and ready() once the core can play.
export function start(h) {
  const Module = {
    print: (s) => console.log(s),
    printErr: (s) => console.warn(s),
    zantorText(ptr, n) { h.text(Module.HEAPU8.subarray(ptr, ptr + n)); },
    zantorClearText() { h.clearText(); },
    zantorAdvice(line) { h.advice(line); },
    zantorScreen(on) { h.screen(!!on); },
    zantorPresent(w, h2, ptr) { h.present(w, h2, new Uint8ClampedArray(Module.HEAPU8.buffer, ptr, w * h2 * 4)); },
    zantorStatus(frame, frameCount, timeMs, paused, looping, cycles, firstCycles, speed) {
      h.status(frame, frameCount, timeMs, !!paused, !!looping, { cycles, firstCycles }, speed || 0);
    },
    zantorNextKey() { return h.nextKey(); },
    zantorSound(ptr, n, rate, ms) { soundOut(Module.HEAPU8.slice(ptr, ptr + n), rate, ms); },
    zantorClosed() { return h.closed() ? 1 : 0; },
    onRuntimeInitialized() {
      loaded = true;
      // Drive C: holds the file being played, /probe the one being read for
      // its facts.
      Module.FS.mkdir('/c');
      Module.FS.mkdir('/probe');
      h.ready();
    },
  };
  window.Module = Module;
  const script = document.createElement('script');
  script.src = new URL('zantor.js', import.meta.url).href;
  script.async = true;
  document.head.append(script);
}

const M = () => window.Module;
const fn = (name) => (loaded ? M()['_zantor_web_' + name] : undefined);

// Whether the core has that export (a core built without the transport has
// only play, cards, key_of_char and info).
export const has = (name) => EXPORTS.includes(name) && typeof fn(name) === 'function';

// Calls one of the transport's exports (pause, step, seek, restart, speed,
// loop, stop) with its arguments; false when the core has no such export.
export function control(name, ...args) {
  if (!has(name)) return false;
  fn(name)(...args);
  return true;
}

// The card names the core emulates.
export function cards() {
  return M().UTF8ToString(fn('cards')()).split('\n').filter(Boolean);
}

// The PC key code of a character typed on a US keyboard (0 for none).
export const keyOfChar = (c) => fn('key_of_char')(c);

// The core's own reading of a file (the JSON of "zantor --info --json"), or
// null when it cannot be had.
export function info(name, bytes) {
  const FS = M().FS;
  try {
    const path = '/probe/' + name;
    FS.writeFile(path, bytes);
    const json = M().ccall('zantor_web_info', 'string', ['string'], [path]);
    FS.unlink(path);
    return JSON.parse(json);
  } catch {
    return null;
  }
}

// Plays file ({name, bytes}) with the player's arguments and the PC's
// settings ({card, hicolor, vram}); the promise of the player's exit code
// (-1: the PC cannot be built).  The file is the only one on drive C:.
export function play(file, args, pc) {
  const FS = M().FS;
  for (const f of FS.readdir('/c')) if (f !== '.' && f !== '..') FS.unlink('/c/' + f);
  FS.writeFile('/c/' + file.name, file.bytes);
  const line = [file.name, ...args].join(' ');
  return M().ccall('zantor_web_play', 'number', ['string', 'string', 'number', 'number', 'number'],
    [line, pc.card, pc.hicolor ? 1 : 0, pc.vram, -1], { async: true });
}
