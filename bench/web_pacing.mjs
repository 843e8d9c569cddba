// The web page at the real clock: how long the page takes to be ready to
// play, and how close each frame comes to when it was due, measured as
// bench_realtime does (frame k is due one delay after frame k-1 was
// shown; the first frame of each pass is drawn at once and not counted).
//
//   node bench/web_pacing.mjs WEB_DIR ZANENC [SPEED] [PASSES | SECONDSs]
//
// WEB_DIR is the web build (build-web); the 60-frame 320x200 FLI is made
// by our encoder, played on the vga card in headless Chromium.  With a
// time (60s) the play loops that long, and each frame is also measured
// against its absolute due time, the first frame's moment plus k delays:
// the mean interval and the drift, early and late in the play.
import fs from 'node:fs';
import path from 'node:path';
import { encode, launchBrowser, openPage, scratch, serve, setPaths, waitState } from '../tests/web/support.mjs';

const [webDir, zanenc, speedArg, passesArg] = process.argv.slice(2);
const speed = parseInt(speedArg || '5', 10), passes = parseInt(passesArg || '2', 10);
const seconds = /s$/.test(passesArg || '') ? parseFloat(passesArg) : 0;
const perPass = 60;
const dir = scratch('pacing');
setPaths({ webDir, zanencBin: zanenc });
encode(dir, 'RT.FLI', ['--gen=sunset', '--frames=' + perPass, '--speed=' + speed]);

const browser = await launchBrowser();
const server = await serve(dir);
const starts = [];
for (let i = 0; i < 5; ++i) {
  const page = await openPage(browser, server.url('zantor.html?card=vga'));
  starts.push(await page.evaluate(() => window.zantor.readyAt));
  await page.close();
}
const play = seconds ? '' : `&args=/N=${passes}`;
const page = await openPage(browser, server.url(`zantor.html?file=RT.FLI${play}&card=vga&embed=1&scale=1`));
const m0 = await page.metrics();
if (seconds) {
  await page.waitForFunction(() => window.zantor.frames.length > 0, { timeout: 60000 });
  await new Promise((r) => setTimeout(r, seconds * 1000));
  await page.evaluate(() => Module._zantor_web_stop());
}
await waitState(page, 'ended', 600000);
const m1 = await page.metrics();
const frames = await page.evaluate(() => window.zantor.frames);
await browser.close();
await server.close();
fs.rmSync(dir, { recursive: true, force: true });

const delayMs = speed * 65 * 256 * 1000 / 1193182;
const late = [];
for (let k = 1; k < frames.length; ++k) if (seconds || k % perPass !== 0) late.push(frames[k] - frames[k - 1] - delayMs);
const sorted = [...late].sort((a, b) => a - b);
const q = (p) => sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
const us = (v) => (v * 1000).toFixed(0);
starts.sort((a, b) => a - b);
console.log(`ready to play (ms after navigation start): median ${starts[2].toFixed(0)}, ` +
  `min ${starts[0].toFixed(0)}, max ${starts[4].toFixed(0)} of 5 loads`);
console.log(`frames shown          ${frames.length} (speed ${speed}: ${delayMs.toFixed(2)} ms apart), ` +
  `${late.length} intervals measured`);
console.log(`page's main thread busy ${(100 * (m1.TaskDuration - m0.TaskDuration) / (m1.Timestamp - m0.Timestamp)).toFixed(1)}% ` +
  `of the play (${(m1.Timestamp - m0.Timestamp).toFixed(2)} s)`);
console.log(`lateness (us)         mean ${us(late.reduce((a, b) => a + b, 0) / late.length)}, median ${us(q(0.5))}, ` +
  `p99 ${us(q(0.99))}, min ${us(sorted[0])}, max ${us(sorted[sorted.length - 1])}`);
if (seconds) {
  // Against the absolute schedule: frame k due at frames[0] + k delays.
  const off = frames.map((t, k) => t - frames[0] - k * delayMs);
  const n = frames.length, tenth = Math.max(1, Math.floor(n / 6));
  const mean = (a) => a.reduce((x, y) => x + y, 0) / a.length;
  const interval = (frames[n - 1] - frames[0]) / (n - 1);
  console.log(`mean interval         ${interval.toFixed(3)} ms for ${delayMs.toFixed(3)} ms ` +
    `(${(100 * (interval - delayMs) / delayMs).toFixed(3)} %) over ${((frames[n - 1] - frames[0]) / 1000).toFixed(1)} s`);
  console.log(`behind the schedule (ms): first sixth mean ${mean(off.slice(0, tenth)).toFixed(2)}, ` +
    `last sixth mean ${mean(off.slice(n - tenth)).toFixed(2)}, max ${Math.max(...off).toFixed(2)}, min ${Math.min(...off).toFixed(2)}`);
}
