// Exports as a browser shows them: a file of the case's size exported by
// the native player to MP4 and WebM (the animation's own picture, the
// pixels' aspect of 320x200), loaded by Chromium in a <video> element:
// videoWidth x videoHeight, the size it displays, is the picture's, 320x200
// shown 4:3.  Needs no web build of the player.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {
  check, encode, finish, launchBrowser, scratch, serve, skip, testCase, zantorBin,
} from './support.mjs';

// The size shown for each kind: H.264 4:2:0 needs even sizes (the last
// column and row twice); 320x200 has pixels 5:6, shown as 320x240.
const CASES = {
  '64x48': { mp4: [64, 48], webm: [64, 48] },
  '333x401': { mp4: [334, 402], webm: [333, 401] },
  '320x200': { mp4: [320, 240], webm: [320, 240] },
};
const c = CASES[testCase];
if (!c) throw new Error('no case ' + testCase + '; the cases are ' + Object.keys(CASES).join(', '));

const dir = scratch('exports-' + testCase);
encode(dir, 'a.flc', ['--gen=sunset', '--frames=4', '--size=' + testCase]);
for (const ext of ['mp4', 'webm']) {
  try {
    execFileSync(zantorBin, ['--display=none', '--clock=virtual', '--export=a.' + ext, 'a.flc'],
      { cwd: dir, stdio: ['ignore', 'ignore', 'pipe'] });
  } catch (e) {
    const why = String(e.stderr || '');
    if (/built without|cannot be loaded|have no/.test(why)) skip('no video export here: ' + why.trim());
    throw e;
  }
}
fs.writeFileSync(path.join(dir, 'video.html'), '<!doctype html><video id="v" muted preload="auto"></video>');

const browser = await launchBrowser({ needPage: false });
const server = await serve(dir);
const page = await browser.newPage();
await page.goto(server.url('video.html'));
for (const ext of ['mp4', 'webm']) {
  const size = await page.evaluate((file) => new Promise((resolve, reject) => {
    const v = document.getElementById('v');
    v.onloadedmetadata = () => resolve([v.videoWidth, v.videoHeight]);
    v.onerror = () => reject(new Error(file + ' cannot be played: ' + v.error?.message));
    setTimeout(() => reject(new Error('no metadata of ' + file + ' within 20 s')), 20000);
    fetch(file).then((r) => r.blob()).then((b) => { v.src = URL.createObjectURL(b); });
  }), 'a.' + ext);
  check(size[0] === c[ext][0] && size[1] === c[ext][1],
    `${testCase} .${ext}: Chromium shows ${size[0]}x${size[1]}, meant ${c[ext][0]}x${c[ext][1]}`);
  if (testCase === '320x200') check(Math.abs(size[0] / size[1] - 4 / 3) < 0.01, `.${ext} displayed 4:3`);
}
fs.rmSync(dir, { recursive: true, force: true });
await finish(browser, server);
