// Saving: the play as a GIF decodes (Pillow) to the native capture's frames
// with the delays of the native GIF export of the same play; the frame on
// the screen as a PNG is that frame's pixels.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {
  check, decodeGif, encode, finish, hashRgb, keepSaves, launchBrowser, needPillow, openPage, python, runNative, scratch, serve,
  skip, waitState, zantorBin,
} from './support.mjs';

needPillow();

const browser = await launchBrowser();
const dir = scratch('save');
// Frames of 3/70 s, and in the FLC a speed field of 70 ms, which the page
// plays as zantor does (the nearest step, 69.7 ms): delays that do not fall
// on whole hundredths.
encode(dir, 'SUNSET.FLI', ['--gen=sunset', '--frames=10', '--speed=3']);
encode(dir, 'WAVES.FLC', ['--gen=sunset', '--frames=8', '--speed=5', '--size=320x240']);
// A header that counts no frames: a pass is its 7 frame records.
encode(dir, 'ZERO.FLI', ['--gen=plasma', '--frames=6', '--speed=4', '--frame-count=0']);
const server = await serve(dir);

for (const [file, card] of [['SUNSET.FLI', 'vga'], ['WAVES.FLC', 'vesa'], ['ZERO.FLI', 'vga']]) {
  const launcher = ['--card=' + card];
  const native = runNative(dir, launcher, [file, '/N=1']);
  const nativeGif = path.join(dir, file + '.native.gif');
  execFileSync(zantorBin, ['--display=none', '--clock=virtual', ...launcher, '--export=' + nativeGif, file, '/N=1'],
    { cwd: dir });
  const want = decodeGif(nativeGif);

  const page = await openPage(browser, server.url(`zantor.html?file=${file}&args=/N=1&card=${card}`), keepSaves);
  await waitState(page, 'ended', 60000);
  if (!(await page.evaluate(() => typeof Module._zantor_web_pause === 'function'))) {
    skip('the player exports no transport, which numbers the frames for the GIF');
  }
  await page.waitForFunction(() => !document.getElementById('save-gif').disabled, { timeout: 5000 });
  const counter = await page.evaluate(() => document.getElementById('counter').textContent);
  check(counter === `frame ${native.hashes.length} / ${native.hashes.length}`, `${file}: the counter at the end reads "${counter}"`);
  await page.click('#save-gif');
  await page.click('#save-png');
  await page.waitForFunction(() => window.saved.gif && window.saved.png, { timeout: 20000 });
  const saved = await page.evaluate(() => window.saved);
  const gifFile = path.join(dir, file + '.page.gif'), pngFile = path.join(dir, file + '.page.png');
  fs.writeFileSync(gifFile, Buffer.from(saved.gif, 'base64'));
  fs.writeFileSync(pngFile, Buffer.from(saved.png, 'base64'));
  const got = decodeGif(gifFile);

  const frames = native.hashes.slice(0, want.length);
  const first = got.findIndex((f, i) => f.hash !== frames[i]);
  check(got.length === want.length && first < 0,
    `${file}: the GIF's ${got.length} frames are the capture's (${want.length} in the native GIF)` +
      (first >= 0 ? `; frame ${first + 1} differs` : ''));
  // The page's PC runs on the virtual clock, paced by the page: its GIF has
  // the delays of the native export.
  const delays = got.map((f) => f.delay).join(' '), wantDelays = want.map((f) => f.delay).join(' ');
  check(delays === wantDelays, `${file}: delays ${delays}, native ${wantDelays}`);
  // The PNG: the picture the canvas shows now, the last frame (read as RGBA).
  const png = execFileSync(python, ['-c', `
import sys; from PIL import Image
im = Image.open(sys.argv[1]).convert('RGB'); sys.stdout.buffer.write(bytes(str(im.width) + ' ' + str(im.height) + ' ', 'ascii') + im.tobytes())`,
  pngFile], { maxBuffer: 1 << 28 });
  const sp1 = png.indexOf(32), sp2 = png.indexOf(32, sp1 + 1);
  const pw = +png.subarray(0, sp1).toString(), ph = +png.subarray(sp1 + 1, sp2).toString();
  check(hashRgb(pw, ph, png.subarray(sp2 + 1)) === native.hashes[native.hashes.length - 1],
    `${file}: the saved PNG is the last frame (${pw}x${ph})`);
  await page.close();
}

fs.rmSync(dir, { recursive: true, force: true });
await finish(browser, server);
