// Saving: the frame on the screen as a PNG, and the play as an animated
// GIF made from the frames it showed.
import { canvasPng } from './stage.js';
import { setStatus, showError, zantor, $ } from './status.js';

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

export function resetRecording() {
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

export function noteFrameTime(frame, frameCount, timeMs) {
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

export function recordFrame(image) {
  if (awaiting) {
    keepFrame(awaiting, image, awaitingAt);
    awaiting = 0;
  } else {
    unnumbered = image;
  }
}

export function gifReady() {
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
$('save-gif').addEventListener('click', () => saveGif().catch((e) => showError('Save GIF: ' + e.message)));
