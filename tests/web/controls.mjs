// The transport bar and the page's keys against the native player's
// frames: pause freezes the canvas and the frame counter and resume goes on
// at the file's pace; a step shows exactly the next (or the previous)
// frame's pixels and a seek frame N's, backwards too; loop or once; the
// last frame stays after the end, with "Play again".  The cases ending in
// -count0 play a file whose header's frame count is 0: the counter, the
// steps and the seeks count the pass's frame records.
import fs from 'node:fs';
import {
  check, encode, finish, hashEveryFrame, launchBrowser, openPage, runNative, scratch, serve, testCase, waitState,
} from './support.mjs';

const browser = await launchBrowser();
const dir = scratch('controls-' + testCase);
const countZero = testCase.endsWith('-count0');
const what = testCase.replace(/-count0$/, '');
// 12 frames of 5/70 s (71 ms) each.
encode(dir, 'SUNSET.FLI', ['--gen=sunset', '--frames=12', '--speed=5', ...(countZero ? ['--frame-count=0'] : [])]);
// A pass: 12 frames, or with a count of 0 the 13 frame records (the ring
// frame the encoder wrote is then a frame of the pass).
const N = countZero ? 13 : 12;
const native = runNative(dir, ['--card=vga'], ['SUNSET.FLI', '/N=1']);
check(native.code === 0 && native.hashes.length >= N, `native play: ${native.hashes.length} frames`);
const server = await serve(dir);
const page = await openPage(browser, server.url('zantor.html?file=SUNSET.FLI&card=vga'), hashEveryFrame);
await waitState(page, 'playing');
if (!(await page.evaluate(() => typeof Module._zantor_web_pause === 'function'))) {
  console.log('SKIPPED: the player exports no transport');
  process.exit(77);
}

const state = () => page.evaluate(() => ({
  frame: window.zantor.frame, count: window.zantor.frameCount, paused: window.zantor.paused,
  shown: window.zantor.frames.length, counter: document.getElementById('counter').textContent,
  label: document.getElementById('play').getAttribute('aria-label'), state: window.zantor.state,
}));
// The canvas once the newest picture is drawn (at the next animation frame).
const canvasNow = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() =>
  requestAnimationFrame(() => r(window.canvasHash())))));
const waitFrame = (n) => page.waitForFunction((k) => window.zantor.frame === k, { timeout: 10000 }, n);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const medianGap = (from) => page.evaluate((i) => {
  const f = window.zantor.frames.slice(i);
  const gaps = f.slice(1).map((t, k) => t - f[k]).sort((a, b) => a - b);
  return gaps[gaps.length >> 1];
}, from);

await page.waitForFunction(() => window.zantor.frames.length >= 4, { timeout: 30000 });

if (what === 'pause') {
  check((await state()).label === 'Pause', 'while playing the button is "Pause"');
  await page.keyboard.press(' ');
  await page.waitForFunction(() => window.zantor.paused, { timeout: 5000 });
  const a = await state();
  const pictureA = await canvasNow();
  await sleep(800);
  const b = await state();
  const pictureB = await canvasNow();
  check(a.label === 'Play' && a.counter === `frame ${a.frame} / 12`, `paused: the button is "${a.label}", "${a.counter}"`);
  check(b.frame === a.frame && b.shown === a.shown && b.counter === a.counter && pictureA === pictureB,
    `pause freezes the canvas and the counter ("${a.counter}" then "${b.counter}", ${b.shown - a.shown} frames shown)`);
  check(pictureA === native.hashes[a.frame - 1], `the paused canvas is frame ${a.frame} (${pictureA})`);
  await page.click('#play');
  await page.waitForFunction((n) => window.zantor.frames.length >= n + 8, { timeout: 10000 }, b.shown);
  const gap = await medianGap(b.shown + 1);
  check(gap > 55 && gap < 95, `resumed at the file's pace: ${gap.toFixed(1)} ms a frame (71 ms written)`);
} else if (what === 'step-seek') {
  await page.keyboard.press(' ');
  await page.waitForFunction(() => window.zantor.paused, { timeout: 5000 });
  let at = (await state()).frame;
  // [what, how, the frame it shows]
  const next = (k) => (k % N) + 1, previous = (k) => (k === 1 ? N : k - 1);
  const STEPS = [
    ['Step forward', () => page.click('#forward'), () => next(at)],
    ['Right', () => page.keyboard.press('ArrowRight'), () => next(at)],
    ['Step back', () => page.click('#back'), () => previous(at)],
    ['Left', () => page.keyboard.press('ArrowLeft'), () => previous(at)],
    ['seek to 9', () => seek(9), () => 9],
    ['seek back to 3', () => seek(3), () => 3],
    [`seek to ${N}`, () => seek(N), () => N],
    ['seek to 1', () => seek(1), () => 1],
    ['the thumb dragged to 6, not let go', () => seek(6, false), () => 6],
  ];
  async function seek(n, release = true) {
    await page.evaluate((k, r) => {
      const s = document.getElementById('seek');
      s.value = String(k);
      s.dispatchEvent(new Event('input', { bubbles: true }));
      if (r) s.dispatchEvent(new Event('change', { bubbles: true }));
    }, n, release);
  }
  for (const [what, act, target] of STEPS) {
    const want = target();
    await act();
    await waitFrame(want);
    const picture = await canvasNow();
    const s = await state();
    check(s.paused && picture === native.hashes[want - 1] && s.counter === `frame ${want} / ${N}`,
      `${what} from frame ${at}: "${s.counter}", canvas ${picture === native.hashes[want - 1] ? 'equals' : 'differs from'} the native frame ${want}`);
    at = want;
  }
  // Home starts the play again from frame 1.
  await page.keyboard.press(' ');
  await page.keyboard.press('Home');
  await page.waitForFunction(() => window.zantor.frame <= 2 && !window.zantor.paused, { timeout: 5000 });
  check(true, 'Home restarts at frame 1');
} else if (what === 'loop') {
  // Looping (the default): frame 1 comes again after frame 12.
  check(await page.evaluate(() => document.getElementById('loop').getAttribute('aria-pressed')) === 'true', 'Loop is on');
  await page.waitForFunction(() => { window.seen = (window.seen || []).concat(window.zantor.frame); return window.seen.includes(12); },
    { timeout: 10000, polling: 5 });
  await page.waitForFunction(() => window.zantor.frame >= 1 && window.zantor.frame < 6 && window.zantor.state === 'playing',
    { timeout: 10000, polling: 5 });
  check(true, 'after frame 12 the play goes on from frame 1');
  const clock = await page.evaluate(() => ({ frame: window.zantor.frame, text: document.getElementById('clock').textContent }));
  check(/^0:00\.[0-4]$/.test(clock.text), `the clock counts the pass: "${clock.text}" at frame ${clock.frame} of the second pass`);
  // Once: the play ends after its last frame, which stays.
  await page.click('#loop');
  await page.waitForFunction(() => !window.zantor.looping, { timeout: 5000 });
  await waitState(page, 'ended', 10000);
  const end = await state();
  const picture = await canvasNow();
  const lastShown = await page.evaluate(() => window.frameHashes[window.frameHashes.length - 1]);
  const again = await page.evaluate(() => !document.getElementById('again').hidden &&
    getComputedStyle(document.getElementById('screen')).display !== 'none');
  check(end.frame === 12 && picture === lastShown && picture === native.hashes[11] && again,
    `once: ends at "${end.counter}", the last frame stays with "Play again"`);
  await page.click('#again');
  await waitState(page, 'playing', 10000);
  check(true, 'Play again plays');
}

fs.rmSync(dir, { recursive: true, force: true });
await finish(browser, server);
