// Files played in the page with /N=1: after every frame the canvas holds
// exactly the picture the native player captures for that frame on the
// same card (read back at native size with getImageData).
import fs from 'node:fs';
import path from 'node:path';
import {
  check, encode, finish, hashEveryFrame, launchBrowser, openPage, runNative, scratch, serve, testCase, waitState,
  webDir,
} from './support.mjs';

// name: the file, how it is made, the card and its options.
const CASES = {
  'demo-fli': { file: 'DEMO.FLI', demo: 'demo.fli', card: 'vga' },
  'demo-flc': { file: 'DEMO.FLC', demo: 'demo.flc', card: 'vesa' },
  'demo-flh': { file: 'DEMO.FLH', demo: 'demo.flh', card: 'tseng4000', hicolor: true },
  'plasma-fli': { file: 'PLASMA.FLI', enc: ['--gen=plasma', '--frames=12', '--speed=1'], card: 'tseng3000' },
  'sunset-800': { file: 'SUNSET.FLC', enc: ['--gen=sunset', '--size=800x600', '--frames=10', '--speed=1'],
    card: 'trident8900' },
};

const c = CASES[testCase];
if (!c) throw new Error('no case ' + testCase + '; the cases are ' + Object.keys(CASES).join(', '));
const browser = await launchBrowser();
const dir = scratch(testCase);
if (c.demo) fs.copyFileSync(path.join(webDir, c.demo), path.join(dir, c.file));
else encode(dir, c.file, c.enc);

const launcher = ['--card=' + c.card, ...(c.hicolor ? ['--hicolor-dac'] : [])];
const native = runNative(dir, launcher, [c.file, '/N=1']);
check(native.code === 0 && native.hashes.length > 1, `native play: exit ${native.code}, ${native.hashes.length} frames`);

const server = await serve(dir);
const page = await openPage(browser,
  server.url(`zantor.html?file=${c.file}&args=/N=1&card=${c.card}${c.hicolor ? '&hicolor=1' : ''}&embed=1&scale=1`),
  hashEveryFrame);
await waitState(page, 'ended', 120000);
const { code, hashes, text } = await page.evaluate(() => ({
  code: window.zantor.exitCode, hashes: window.frameHashes, text: window.zantor.text(),
}));
check(code === 0, `page play exit code ${code}` + (code ? '; text: ' + text : ''));
check(hashes.length === native.hashes.length, `frames shown: page ${hashes.length}, native ${native.hashes.length}`);
const first = hashes.findIndex((h, i) => h !== native.hashes[i]);
check(first < 0, first < 0 ? `all ${hashes.length} frames equal the native capture`
  : `frame ${first + 1}: page ${hashes[first]}, native ${native.hashes[first]}`);
// The last frame stays on the canvas after the play.
const last = await page.evaluate(() => window.canvasHash());
check(last === native.hashes[native.hashes.length - 1], `after the end the canvas holds the last frame (${last})`);
fs.rmSync(dir, { recursive: true, force: true });
await finish(browser, server);
