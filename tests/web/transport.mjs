// The transport's calls of the page (zantor_web_pause, _step, _seek,
// _restart, _loop, _stop) and Module.zantorStatus, against the native
// capture: a pause freezes the canvas and the frame number, a step shows
// exactly the next captured frame, a seek backward and forward frame N's
// pixels, a restart frame 1, once ends the play after the last frame, and
// stop ends even a paused play at once.
import fs from 'node:fs';
import {
  check, encode, finish, hashEveryFrame, launchBrowser, openPage, runNative, scratch, serve, waitState,
} from './support.mjs';

const browser = await launchBrowser();
const dir = scratch('transport');
encode(dir, 'STEPS.FLI', ['--gen=plasma', '--frames=6', '--speed=4']);
const native = runNative(dir, [], ['STEPS.FLI', '/N=1']);
check(native.hashes.length === 6, `the native capture has the 6 frames (${native.hashes.length})`);

const server = await serve(dir);
const url = server.url('zantor.html?file=STEPS.FLI&card=vga');
let page;
// The page of a new play, with every frame's hash and every status kept.
async function open() {
  page = await openPage(browser, url, hashEveryFrame);
  await page.evaluate(() => {
    window.statuses = [];
    Module.zantorStatus = (frame, frameCount, timeMs, paused, looping) =>
      window.statuses.push({ frame, frameCount, timeMs, paused, looping });
  });
  await waitState(page, 'playing', 30000);
}
await open();

const call = (name, ...args) => page.evaluate((n, a) => Module['_zantor_web_' + n](...a), name, args);
const last = () => page.evaluate(() => window.statuses[window.statuses.length - 1]);
const shown = () => page.evaluate(() => window.frameHashes.length);
const lastHash = () => page.evaluate(() => window.frameHashes[window.frameHashes.length - 1]);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// Waits until the status says frame n and a frame has been drawn since `since`.
async function frameShown(n, since) {
  await page.waitForFunction((k, s) => window.frameHashes.length > s && window.statuses.length &&
    window.statuses[window.statuses.length - 1].frame === k, { timeout: 20000 }, n, since);
}

await page.waitForFunction(() => window.frameHashes.length >= 3, { timeout: 30000 });
check(await call('pause', 1) === 1, 'pause is taken while playing');
await sleep(300);
const held = await last();
const heldCount = await shown();
const heldHash = await lastHash();
await sleep(1000);
check(held.paused && held.frameCount === 6, `the status says paused at frame ${held.frame} of ${held.frameCount}`);
check(await shown() === heldCount && await lastHash() === heldHash, 'no frame is drawn for a second while paused');
check((await last()).timeMs === held.timeMs, 'the play\'s time stands still while paused');

const next = held.frame % 6 + 1;
let since = await shown();
check(await call('step', 1) === 1, 'a step is taken while paused');
await frameShown(next, since);
check(await lastHash() === native.hashes[next - 1], `a step shows frame ${next} exactly as the capture has it`);

since = await shown();
check(await call('seek', 2) === 1, 'a seek is taken');
await frameShown(2, since);
check(await lastHash() === native.hashes[1], 'a seek to frame 2 shows its pixels');
since = await shown();
await call('seek', 5);
await frameShown(5, since);
check(await lastHash() === native.hashes[4], 'a seek forward to frame 5 shows its pixels');
check((await last()).paused, 'still paused after the seeks');
since = await shown();
check(await call('restart') === 1, 'restart is taken');
await frameShown(1, since);
check(await lastHash() === native.hashes[0] && (await last()).timeMs === 0, 'restart shows frame 1 at time 0');

// Once: going on from frame 1, the play ends after frame 6.
await call('loop', 0);
check((await last()).looping === false, 'the status says once');
await call('pause', 0);
await waitState(page, 'ended', 20000);
check(await lastHash() === native.hashes[5], 'once: the play ends on the last frame');

// A new play, paused, ended by zantor_web_stop.
await page.close();
await open();
await page.waitForFunction(() => window.statuses.length && window.statuses[window.statuses.length - 1].frame >= 2,
  { timeout: 20000 });
await call('pause', 1);
await sleep(200);
const t0 = Date.now();
check(await call('stop') === 1, 'stop is taken');
await waitState(page, 'ended', 5000);
check(Date.now() - t0 < 2000, `a paused play ends at once on stop (${Date.now() - t0} ms)`);
check(await call('pause', 1) === 0, 'no pause without a play');

fs.rmSync(dir, { recursive: true, force: true });
await finish(browser, server);
