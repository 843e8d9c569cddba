// The emulated Sound Blaster's output on the page, through Web Audio.
//
// Browsers let a page make sound only after a user gesture: until the
// first click or key on the page the samples are let go.  Then each run of
// samples the core hands over (unsigned 8-bit mono at its rate, with the
// PC's clock in milliseconds of its first sample) becomes one AudioBuffer,
// started on the context's clock a little ahead of now, at the place the
// PC's clock gives it: a run that follows the last one within two samples
// is started where that one ends, so back-to-back blocks play without a
// seam.  A run that would start in the past or more than a second ahead
// (a seek, a pause, a new play) takes the clock afresh.  The context runs
// at the sound's own rate, so that no sample is changed on the way.
let gestured = false;
let ctx = null;
let out = null;     // every buffer goes through it to the speakers
let next = null;    // {ms, sample}: where the run after the last one starts, on the context's samples
let heard = false;  // the play has sound
const taps = [];
const LEAD_S = 0.1;

function context(rate) {
  if (ctx && ctx.sampleRate === rate) return ctx;
  if (ctx) ctx.close();
  ctx = new AudioContext({ sampleRate: rate });
  out = ctx.createGain();
  out.connect(ctx.destination);
  next = null;
  for (const t of taps) t(ctx, out);
  return ctx;
}

function gesture() {
  gestured = true;
  if (ctx && ctx.state === 'suspended') ctx.resume();
}
for (const e of ['pointerdown', 'keydown']) window.addEventListener(e, gesture, { capture: true });

// Samples from the core: a copy of the bytes, their rate, and the PC's
// clock in ms at the first.
export function soundOut(bytes, rate, ms) {
  heard = true;
  if (!gestured || !bytes.length) return;
  const c = context(rate);
  if (c.state === 'suspended') c.resume();
  const now = Math.ceil((c.currentTime + LEAD_S) * rate);
  let at = next ? next.sample + Math.round((ms - next.ms) * rate / 1000) : -1;
  if (next && Math.abs(at - next.sample) <= 2) at = next.sample;
  if (!next || at < now - LEAD_S * rate || at > now + rate) at = now;
  const buffer = c.createBuffer(1, bytes.length, rate);
  const d = buffer.getChannelData(0);
  for (let i = 0; i < bytes.length; ++i) d[i] = (bytes[i] - 128) / 128;
  const source = c.createBufferSource();
  source.buffer = buffer;
  source.connect(out);
  source.start(at / rate);
  next = { ms: ms + bytes.length * 1000 / rate, sample: at + bytes.length };
}

// Whether the play had sound (Save GIF says it is left out).
export const soundHeard = () => heard;
export function soundReset() {
  heard = false;
  next = null;
}

// A listener of the graph (tests): called with the context and the node
// every buffer goes through, now and for every context made later.
export function tapSound(fn) {
  taps.push(fn);
  if (ctx) fn(ctx, out);
}
