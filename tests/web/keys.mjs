// The player's keys in the page: a digit changes the pacing, another key
// stops a play; the Stop button ends even a play of n passes, which keys
// do not stop, and Play starts the chosen file again.
import fs from 'node:fs';
import {
  check, encode, finish, launchBrowser, openPage, scratch, serve, waitState,
} from './support.mjs';

const browser = await launchBrowser();
const dir = scratch('keys');
// One step (about 14 ms) between frames; digit 3 makes it 16 steps (FLI).
encode(dir, 'LOOP.FLI', ['--gen=sunset', '--frames=8', '--speed=1']);

const server = await serve(dir);
const page = await openPage(browser, server.url('zantor.html?file=LOOP.FLI&card=vga'));

const frames = () => page.evaluate(() => window.zantor.frames.length);
const waitFrames = (n) => page.waitForFunction((k) => window.zantor.frames.length >= k, { timeout: 60000 }, n);
// The median gap between the frames shown from index `from` on.
const medianGap = (from) => page.evaluate((i) => {
  const f = window.zantor.frames.slice(i);
  const gaps = f.slice(1).map((t, k) => t - f[k]).sort((a, b) => a - b);
  return gaps[gaps.length >> 1];
}, from);

await waitFrames(12);
const before = await medianGap(2);
await page.keyboard.press('3');
const pressedAt = await frames();
await waitFrames(pressedAt + 6);
const after = await medianGap(pressedAt + 1);
check(after > 5 * before, `digit 3 slows the play from ${before.toFixed(1)} ms to ${after.toFixed(1)} ms a frame`);

await page.keyboard.press('x');
await waitState(page, 'ended', 10000);
const stoppedAt = await frames();
await new Promise((r) => setTimeout(r, 300));
check(await page.evaluate(() => window.zantor.exitCode) === 0, 'another key ends the play with exit code 0');
check(await frames() === stoppedAt, 'no frame is shown after the play stopped');

// Play again, now for many passes: keys do not stop it, the Stop button does.
await page.type('#passes', '50');
await page.click('#play');
await waitState(page, 'playing', 10000);
await waitFrames(stoppedAt + 10);
await page.keyboard.press('x');
await waitFrames(stoppedAt + 14);
check(await page.evaluate(() => window.zantor.state) === 'playing', 'a key does not stop a play of /N=50');
await page.click('#stop');
await waitState(page, 'ended', 10000);
check(await page.evaluate(() => window.zantor.exitCode) === 0, 'the Stop button ends the play with exit code 0');

fs.rmSync(dir, { recursive: true, force: true });
await finish(browser, server);
