// Save GIF's encoder, off the page's thread: the frames of a pass come in
// order as the play shows them, each with the play's time where it starts
// and where it ends; each is turned into indices at once (its own colours
// when it has at most 256, else reduced to 256) and compressed, so that only
// the compressed frames are kept.
//
// Messages in: {type: 'start', play, count} for a new recording of count
// frames; {type: 'frame', play, frame, w, h, rgba, start, end, origin}: the
// PC's clock in cycles where the frame starts, where the next begins (null:
// as long as the frame before) and at frame 1 of that run;
// {type: 'finish', play, repeat}.  Out:
// {type: 'done', play, frame, bytes, reduced, reduceMs} for each frame
// taken, {type: 'gif', play, bytes} for the finished file.
import { GIFEncoder, applyPalette, quantize } from './gifenc.esm.js';

let rec = null;

// The palette of a frame when it has at most 256 colours (else null) and
// its pixels as indices into it.
function exactPalette(rgba, n) {
  const index = new Map();
  const palette = [];
  const pixels = new Uint8Array(n);
  for (let i = 0, p = 0; p < n; i += 4, ++p) {
    const c = (rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2];
    let k = index.get(c);
    if (k === undefined) {
      if (palette.length === 256) return null;
      k = palette.length;
      index.set(c, k);
      palette.push([rgba[i], rgba[i + 1], rgba[i + 2]]);
    }
    pixels[p] = k;
  }
  return { palette, pixels };
}

// Delays in hundredths of a second: where each frame starts and ends on the
// pass's clock (frame 1 at the moment the run showed it, each frame as long
// as it lasted when it was shown), each rounded to the nearest hundredth,
// so that the delays add up to the pass's time.  A frame may come from a
// later pass than the one before it: its own length counts, not when.
const HZ = 1193182;
const cs = (cycles) => Math.floor((cycles * 100 + Math.floor(HZ / 2)) / HZ);

function take(m) {
  const rgba = new Uint8Array(m.rgba);
  if (m.frame === 1) {
    rec.origin = m.origin;
    rec.at = 0;
  }
  const length = m.end !== null && m.end >= m.start ? m.end - m.start : rec.lastLength;
  rec.lastLength = length;
  const delay = Math.max(1, cs(rec.origin + rec.at + length) - cs(rec.origin + rec.at));
  rec.at += length;
  let ex = exactPalette(rgba, m.w * m.h);
  let reduceMs = 0;
  if (!ex) {
    const t0 = performance.now();
    const palette = quantize(rgba, 256);
    ex = { palette, pixels: applyPalette(rgba, palette) };
    reduceMs = performance.now() - t0;
    rec.reduced = true;
    rec.reduceMs += reduceMs;
  }
  if (m.frame === 1) {
    // The first frame carries the file's screen and its loop count, written
    // at the finish.
    rec.first = { ...ex, w: m.w, h: m.h, delay };
  } else {
    const e = GIFEncoder({ auto: false });
    e.writeFrame(ex.pixels, m.w, m.h, { palette: ex.palette, delay: delay * 10 });
    rec.chunks.push(e.bytes());
    rec.bytes += rec.chunks[rec.chunks.length - 1].length;
  }
  rec.next = m.frame + 1;
  return reduceMs;
}

function finish(repeat) {
  const e = GIFEncoder({ auto: false });
  e.writeHeader();
  const f = rec.first;
  e.writeFrame(f.pixels, f.w, f.h, { first: true, palette: f.palette, delay: f.delay * 10, repeat });
  const head = e.bytes();
  const out = new Uint8Array(head.length + rec.bytes + 1);
  out.set(head, 0);
  let at = head.length;
  for (const c of rec.chunks) {
    out.set(c, at);
    at += c.length;
  }
  out[at] = 0x3B;  // the trailer
  return out;
}

self.onmessage = ({ data: m }) => {
  if (m.type === 'start') {
    rec = { play: m.play, count: m.count, next: 1, first: null, chunks: [], bytes: 0, origin: 0, at: 0,
      lastLength: Math.round(HZ / 10),
      reduced: false, reduceMs: 0 };
    return;
  }
  if (!rec || m.play !== rec.play) return;
  if (m.type === 'frame') {
    if (m.frame !== rec.next) {
      self.postMessage({ type: 'done', play: m.play, frame: 0, bytes: m.rgba.byteLength });
      return;
    }
    take(m);
    self.postMessage({ type: 'done', play: m.play, frame: m.frame, bytes: m.rgba.byteLength,
      reduced: rec.reduced, reduceMs: rec.reduceMs });
  } else if (m.type === 'finish' && rec.first && rec.next > rec.count) {
    const bytes = finish(m.repeat);
    self.postMessage({ type: 'gif', play: m.play, bytes }, [bytes.buffer]);
  }
};
