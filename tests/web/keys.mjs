// The player's keys in the page, with no click on the picture: after a file
// is opened with the picker, or a demo chosen from the list, the stage has
// the focus, a digit changes the pacing and another key stops the play.  The
// Stop button ends even a play of n passes, which keys do not stop, and
// Play starts the chosen file again.  Space and F stop the play when /KEY=
// names them.
import fs from 'node:fs';
import path from 'node:path';
import {
  check, encode, finish, launchBrowser, openPage, scratch, serve, waitState,
} from './support.mjs';

const browser = await launchBrowser();
const dir = scratch('keys');
// One step (about 14 ms) between frames; digit 3 makes it 16 steps (FLI).
encode(dir, 'LOOP.FLI', ['--gen=sunset', '--frames=8', '--speed=1']);
const server = await serve(dir);

const frames = (page) => page.evaluate(() => window.zantor.frames.length);
const waitFrames = (page, n) => page.waitForFunction((k) => window.zantor.frames.length >= k, { timeout: 60000 }, n);
// The median gap between the frames shown from index `from` on.
const medianGap = (page, from) => page.evaluate((i) => {
  const f = window.zantor.frames.slice(i);
  const gaps = f.slice(1).map((t, k) => t - f[k]).sort((a, b) => a - b);
  return gaps[gaps.length >> 1];
}, from);

// [how the file is chosen, the digit that slows it, the factor at least]
const WAYS = [
  ['picker', async (page) => (await page.$('#file')).uploadFile(path.join(dir, 'LOOP.FLI')), '3', 5],
  ['demo list', (page) => page.select('#demo', 'demo.fli'), '9', 3],
];
for (const [how, pick, digit, factor] of WAYS) {
  const page = await openPage(browser, server.url('zantor.html?card=vga'));
  await pick(page);
  await waitState(page, 'playing', 10000);
  check(await page.evaluate(() => document.activeElement && document.activeElement.id) === 'stage',
    `${how}: the stage has the focus`);
  await waitFrames(page, 12);
  const before = await medianGap(page, 2);
  await page.keyboard.press(digit);
  const pressedAt = await frames(page);
  await waitFrames(page, pressedAt + 6);
  const after = await medianGap(page, pressedAt + 1);
  check(after > factor * before,
    `${how}: digit ${digit} slows the play from ${before.toFixed(1)} ms to ${after.toFixed(1)} ms a frame`);
  const box = await page.evaluate(() => document.getElementById('speed').value);
  check(box === digit, `${how}: the Speed box follows the digit (${box})`);
  await page.keyboard.press('x');
  await waitState(page, 'ended', 10000);
  const stoppedAt = await frames(page);
  await new Promise((r) => setTimeout(r, 300));
  check(await page.evaluate(() => window.zantor.exitCode) === 0, `${how}: another key ends the play with exit code 0`);
  check(await frames(page) === stoppedAt, `${how}: no frame is shown after the play stopped`);
  if (how !== 'picker') {
    await page.close();
    continue;
  }
  // Play again, now for many passes: keys do not stop it, the Stop button does.
  await page.click('#settings-button');
  await page.type('#passes', '50');
  await page.click('#settings-close');
  await page.click('#play');
  await waitState(page, 'playing', 10000);
  await waitFrames(page, stoppedAt + 10);
  await page.keyboard.press('x');
  await waitFrames(page, stoppedAt + 14);
  check(await page.evaluate(() => window.zantor.state) === 'playing', 'a key does not stop a play of /N=50');
  await page.click('#stop');
  await waitState(page, 'ended', 10000);
  check(await page.evaluate(() => window.zantor.exitCode) === 0, 'the Stop button ends the play with exit code 0');
  await page.close();
}

// Space and F are the page's (pause, full screen) unless /KEY= names them:
// then they go to the player, and stop the play.
for (const [key, arg] of [[' ', '/KEY=32'], ['f', '/KEY=f']]) {
  const page = await openPage(browser, server.url('zantor.html?card=vga&file=LOOP.FLI&args=' + arg));
  await waitFrames(page, 4);
  await page.keyboard.press(key);
  await waitState(page, 'ended', 10000);
  const r = await page.evaluate(() => ({ code: window.zantor.exitCode, paused: window.zantor.paused,
    full: !!document.fullscreenElement }));
  check(r.code === 0 && !r.paused && !r.full, `${arg}: ${JSON.stringify(key)} goes to the player and stops the play`);
  await page.close();
}

fs.rmSync(dir, { recursive: true, force: true });
await finish(browser, server);
