// What the page tells: window.zantor, the player's state for pages that
// embed it and for tests, and the status line with its errors.
//
// window.zantor: state ("loading", "ready", "playing", "ended"), paused,
// the exit code of the last play, an error message (or null), the moments
// (performance.now()) of the frames the player showed, the frame number,
// frame count and play time of the last status, how many plays were
// started, and when the page became ready.

// Where the player lives: the page itself (its document, its address), or
// a <zantor-player> element on another page (the element's shadow root,
// its attributes).  Set before the page's modules run (zantor-player.js).
export const where = {
  root: document,          // holds the player's elements by id
  host: document,          // takes its keys and drops
  element: null,           // the <zantor-player> that tells its events
  guest: false,            // the player is on another page, in a <zantor-player>
  classes: document.body,  // carries embed, no-controls, dragging
  params: new URLSearchParams(location.search),
};
export function placeIn(o) {
  Object.assign(where, o);
}

export const $ = (id) => where.root.getElementById(id);
export const params = { get: (k) => where.params.get(k), has: (k) => where.params.has(k) };
export const embedded = () => where.params.get('embed') === '1';

// Tells the <zantor-player> element's listeners: ready, play, frame,
// ended ({exitCode}), error ({message}).
export function tell(name, detail = null) {
  if (where.element) where.element.dispatchEvent(new CustomEvent(name, { detail }));
}

export const zantor = {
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
  text: () => $('text').textContent,
};
window.zantor = zantor;

export function setStatus(s, isError = false) {
  const st = $('status');
  st.textContent = s;
  st.classList.toggle('error', isError);
}

// An error: red in the status and over the stage (also when embedded).
export function showError(message) {
  zantor.error = message;
  tell('error', { message });
  setStatus(message, true);
  const o = $('overlay');
  o.textContent = message;
  o.hidden = false;
}

export function clearError() {
  zantor.error = null;
  $('overlay').hidden = true;
  $('status').classList.remove('error');
}
