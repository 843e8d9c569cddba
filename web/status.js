// What the page tells: window.zantor, the player's state for pages that
// embed it and for tests, and the status line with its errors.
//
// window.zantor: state ("loading", "ready", "playing", "ended"), paused,
// the exit code of the last play, an error message (or null), the moments
// (performance.now()) of the frames the player showed, the frame number,
// frame count and play time of the last status, how many plays were
// started, and when the page became ready.

export const $ = (id) => document.getElementById(id);
export const params = new URLSearchParams(location.search);
export const embedded = params.get('embed') === '1';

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
