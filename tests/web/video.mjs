// A video exported by the native player, played by Chromium in a <video>
// element: its duration read back equals the play's, and the frame shown at
// a chosen time, drawn to a canvas, equals the capture's frame for that
// time within the codec's error.  Needs no web build of the player.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {
  check, finish, launchBrowser, readPng, scratch, serve, skip, testCase, webDir, zantorBin,
} from './support.mjs';

const CASES = {
  'fli-mp4': { demo: 'demo.fli', ext: 'mp4', type: 'video/mp4; codecs="avc1.64001e"' },
  'flc-mp4': { demo: 'demo.flc', ext: 'mp4', type: 'video/mp4; codecs="avc1.64001e"' },
  'fli-webm': { demo: 'demo.fli', ext: 'webm', type: 'video/webm; codecs="vp9"' },
  'flc-webm': { demo: 'demo.flc', ext: 'webm', type: 'video/webm; codecs="vp9"' },
  'flc-mkv': { demo: 'demo.flc', ext: 'mkv', type: 'video/x-matroska; codecs="avc1.64001e"' },
};
const c = CASES[testCase];
if (!c) throw new Error('no case ' + testCase + '; the cases are ' + Object.keys(CASES).join(', '));
const demo = path.join(webDir, c.demo);
const demoFile = fs.existsSync(demo) ? demo : path.join(path.dirname(zantorBin), 'demo', c.demo);

const dir = scratch('video-' + testCase);
const video = 'v.' + c.ext;
try {
  // Square pixels: the frames drawn at the video's size are the capture's.
  execFileSync(zantorBin, ['--display=none', '--clock=virtual', '--aspect=square', '--capture=cap', '--export=' + video, demoFile],
    { cwd: dir, stdio: ['ignore', 'ignore', 'pipe'] });
} catch (e) {
  const why = String(e.stderr || '');
  if (/built without|cannot be loaded|have no/.test(why)) skip('no video export here: ' + why.trim());
  throw e;
}
// The capture's frames with their due times (seconds from the first).
const list = fs.readFileSync(path.join(dir, 'cap', 'frames.ffconcat'), 'latin1');
const frames = [];
let t = 0;
for (const line of list.split('\n')) {
  const [word, value] = line.split(' ');
  if (word === 'file') frames.push({ file: value, start: t });
  if (word === 'duration') {
    t += Number(value);
    frames[frames.length - 1].end = t;
  }
}
const playSeconds = t;
// The file is handed to the element as a blob: the test's server answers no
// range requests, without which a video served over HTTP cannot be seeked.
fs.writeFileSync(path.join(dir, 'video.html'),
  `<!doctype html><video id="v" muted preload="auto"></video><canvas id="c"></canvas><script>
  fetch('${video}').then((r) => r.blob()).then((b) => { document.getElementById('v').src = URL.createObjectURL(b); });
  </script>`);

const browser = await launchBrowser({ needPage: false });
const server = await serve(dir);
const page = await browser.newPage();
page.on('pageerror', (e) => console.log('page error: ' + e.message));
await page.goto(server.url('video.html'));
const playable = await page.evaluate((type) => document.createElement('video').canPlayType(type), c.type);
if (!playable) {
  console.log(`SKIPPED: this Chromium plays no ${c.type}`);
  await browser.close();
  await server.close();
  process.exit(77);
}
const duration = await page.evaluate(() => new Promise((resolve, reject) => {
  const v = document.getElementById('v');
  if (v.readyState >= 1 && v.src) resolve(v.duration);
  v.addEventListener('loadedmetadata', () => resolve(v.duration));
  v.addEventListener('error', () => reject(new Error('the video cannot be played: ' + v.error?.message)));
}));
check(Math.abs(duration - playSeconds) < 0.0006, `duration ${duration} s, the play ${playSeconds.toFixed(6)} s`);

// Frames in the middle of their time: the first, one a third in, the last.
const chosen = [0, Math.floor(frames.length / 3), frames.length - 1];
for (const i of chosen) {
  const f = frames[i];
  const at = (f.start + f.end) / 2;
  const pixels = await page.evaluate((time) => new Promise((resolve, reject) => {
    const v = document.getElementById('v');
    const draw = () => {
      const canvas = document.getElementById('c');
      canvas.width = v.videoWidth;
      canvas.height = v.videoHeight;
      const g = canvas.getContext('2d');
      g.drawImage(v, 0, 0);
      resolve({ now: v.currentTime, w: canvas.width, h: canvas.height, data: Array.from(g.getImageData(0, 0, canvas.width, canvas.height).data) });
    };
    // The frame is there once the element has data for the new time.
    const ready = () => (v.readyState >= 2 ? setTimeout(draw, 250) : setTimeout(ready, 20));
    v.addEventListener('seeked', ready, { once: true });
    setTimeout(() => reject(new Error('no seeked event within 20 s')), 20000);
    v.addEventListener('error', () => reject(new Error(v.error?.message)), { once: true });
    v.currentTime = time;
  }), at);
  const meanError = (file) => {
    const p = readPng(path.join(dir, 'cap', file));
    let e = 0;
    for (let a = 0, q = 0; a < p.rgb.length; a += 3, q += 4) {
      for (let k = 0; k < 3; ++k) e += Math.abs(pixels.data[q + k] - p.rgb[a + k]);
    }
    return e / p.rgb.length;
  };
  // The frame shown is that of the time asked for: the capture's closest.
  const errors = frames.map((g) => meanError(g.file));
  const closest = errors.indexOf(Math.min(...errors));
  check(closest === i, `at ${pixels.now.toFixed(3)} s the video shows the capture's frame ${closest + 1}, due ${i + 1}`);
  const png = readPng(path.join(dir, 'cap', f.file));
  if (!check(pixels.w === png.width && pixels.h === png.height,
    `frame ${i + 1}: ${pixels.w}x${pixels.h}, the capture ${png.width}x${png.height}`)) continue;
  // The codec's error: yuv420p halves the colour's resolution, so sharp
  // colour edges differ; the mean error and the PSNR stay small.
  let sum = 0, sq = 0;
  for (let p = 0, q = 0; p < png.rgb.length; p += 3, q += 4) {
    for (let k = 0; k < 3; ++k) {
      const d = pixels.data[q + k] - png.rgb[p + k];
      sum += Math.abs(d);
      sq += d * d;
    }
  }
  const n = png.rgb.length;
  const mean = sum / n, psnr = 10 * Math.log10((255 * 255) / Math.max(sq / n, 1e-9));
  check(mean < 6 && psnr > 28, `frame ${i + 1} at ${at.toFixed(3)} s: mean error ${mean.toFixed(2)}, PSNR ${psnr.toFixed(1)} dB`);
}
fs.rmSync(dir, { recursive: true, force: true });
await finish(browser, server);
