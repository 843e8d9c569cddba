// The page's picture: whole-number scaling with the 4:3 shape of 320x200,
// a fixed scale from the link (1: native size), the embedded page with only
// the canvas at its top-left, full screen, and the bundled demos.
import { check, finish, launchBrowser, openPage, serve, waitState } from './support.mjs';

const browser = await launchBrowser();
const server = await serve();

// The canvas's place and size on the page, and the stage around it.
const geometry = (page) => page.evaluate(() => {
  const c = document.getElementById('screen').getBoundingClientRect();
  const s = document.getElementById('stage');
  return {
    x: c.left, y: c.top, w: c.width, h: c.height, stageW: s.clientWidth, stageH: s.clientHeight,
    controls: getComputedStyle(document.getElementById('top')).display,
    text: getComputedStyle(document.getElementById('textbox')).display,
  };
});
const showing = (page) => page.waitForFunction(() => window.zantor.frames.length > 3, { timeout: 30000 });

// Fixed scales: [query, shown width, shown height].
const FIXED = [
  ['file=demo.fli&scale=1&embed=1', 320, 200],
  ['file=demo.fli&scale=2&embed=1', 640, 480],
  ['file=demo.flc&scale=1&embed=1', 640, 480],
  ['file=demo.flc&scale=2', 1280, 960],
];
for (const [query, w, h] of FIXED) {
  const page = await openPage(browser, server.url('zantor.html?' + query + '&args=/N=1%20/STAY'));
  await showing(page);
  const g = await geometry(page);
  check(g.w === w && g.h === h, `${query}: shown ${g.w}x${g.h}, expected ${w}x${h}`);
  if (query.includes('embed=1')) {
    check(g.x === 0 && g.y === 0 && g.controls === 'none' && g.text === 'none',
      `${query}: only the canvas, at the top-left (${g.x},${g.y}; controls ${g.controls}, text ${g.text})`);
  }
  await page.close();
}

// Without a fixed scale: the largest whole number that fits the stage, in
// the picture's shape (320x200 shown 4:3), centred; F gives full screen.
const fitting = async (page, what) => {
  const g = await geometry(page);
  const k = g.w / 320;
  const fits = g.w <= g.stageW && g.h <= g.stageH;
  const nextFits = 320 * (k + 1) <= g.stageW && 240 * (k + 1) <= g.stageH;
  check(Number.isInteger(k) && g.h === 240 * k && fits && !nextFits,
    `${what}: 320x200 shown ${g.w}x${g.h} in a stage of ${g.stageW}x${g.stageH}`);
  check(Math.abs(g.x - (g.stageW - g.w) / 2) <= 1, `${what}: centred across the stage`);
  return g;
};
// (A window where full screen gives 4x and the page 3x.)
const page = await openPage(browser, server.url('zantor.html?file=demo.fli&args=/N=1%20/STAY'));
await page.setViewport({ width: 1320, height: 1000 });
await showing(page);
await page.waitForFunction(() => document.getElementById('screen').getBoundingClientRect().width === 960);
const windowed = await fitting(page, 'in the page');
await page.keyboard.press('f');
await page.waitForFunction(() => document.fullscreenElement && document.fullscreenElement.id === 'player');
await page.waitForFunction((w) => document.getElementById('screen').getBoundingClientRect().width !== w, {}, windowed.w);
const full = await fitting(page, 'full screen');
check(full.w > windowed.w, `full screen is larger (${full.w} wide, ${windowed.w} in the page)`);
await page.keyboard.press('Enter');
await waitState(page, 'ended');
await page.close();

// A bundled demo chosen from the list plays.
const demos = await openPage(browser, server.url('zantor.html'));
await demos.click('#settings-button');
await demos.type('#passes', '1');
await demos.click('#settings-close');
await demos.select('#demo', 'demo.flc');
await waitState(demos, 'ended', 60000);
const d = await demos.evaluate(() => ({ frames: window.zantor.frames.length, code: window.zantor.exitCode }));
check(d.frames === 64 && d.code === 0, `demo.flc from the list: ${d.frames} frames, exit code ${d.code}`);

check(await demos.evaluate(() => document.getElementById('textbox').hidden),
  'a play that writes no text shows no text screen');
await demos.close();

// Whole-number scale of the free space at the sizes people use, the text
// screen out of the way: [width, height, file, shown width, shown height].
const SIZES = [
  [1280, 800, 'demo.fli', 960, 720], [1120, 800, 'demo.fli', 960, 720], [1000, 800, 'demo.fli', 640, 480], [1280, 800, 'demo.flc', 640, 480],
  [390, 844, 'demo.fli', 390, 293], [390, 844, 'demo.flc', 390, 293],
];
for (const [vw, vh, file, w, h] of SIZES) {
  const p = await browser.newPage();
  await p.setViewport({ width: vw, height: vh });
  await p.goto(server.url('zantor.html?file=' + file));
  await showing(p);
  const g = await geometry(p);
  check(g.w === w && g.h === h, `${file} at ${vw}x${vh}: shown ${g.w}x${g.h}, expected ${w}x${h}`);
  if (vw < 900) {
    const small = await p.evaluate(() => [...document.querySelectorAll('#transport button, #top button, #top select')]
      .filter((b) => b.offsetParent && (b.getBoundingClientRect().width < 44 || b.getBoundingClientRect().height < 44))
      .map((b) => b.id));
    check(small.length === 0, `${file} at ${vw}x${vh}: every button at least 44x44 (smaller: ${small.join(', ')})`);
  }
  await p.close();
}

// Frames faster than the screen refreshes (no pacing): the canvas is drawn
// at most once an animation frame, with the newest picture.
const fast = await openPage(browser, server.url('zantor.html?file=demo.fli&args=/SPEED=0'));
await showing(fast);
const r = await fast.evaluate(() => new Promise((done) => {
  const z = window.zantor, from = { shown: z.frames.length, drawn: z.drawn };
  let refreshes = 0;
  const tick = () => { ++refreshes; if (refreshes < 60) requestAnimationFrame(tick); else done({
    shown: z.frames.length - from.shown, drawn: z.drawn - from.drawn, refreshes }); };
  requestAnimationFrame(tick);
}));
check(r.shown > r.drawn && r.drawn <= r.refreshes + 1,
  `unpaced: ${r.shown} frames shown, ${r.drawn} drawn in ${r.refreshes} animation frames`);
await fast.close();

// The transport bar's controls by their accessible names (Pause while
// playing, Play while paused), and its counter.
const named = await openPage(browser, server.url('zantor.html?file=demo.fli'));
await showing(named);
const NAMES = ['Pause', 'Step back', 'Step forward', 'Seek', 'Speed', 'Loop', 'Full screen'];
const found = [];
const inBar = async (n) => {
  let k = 0;
  for (const e of await named.$$(`aria/${n}`)) if (await e.evaluate((x) => !!x.closest('#transport'))) ++k;
  return k;
};
for (const n of NAMES) if (await inBar(n) === 1) found.push(n);
check(found.length === NAMES.length, `controls named ${found.join(', ')} (of ${NAMES.join(', ')})`);
await named.keyboard.press(' ');
await named.waitForFunction(() => window.zantor.paused, { timeout: 5000 });
check(await inBar('Play') === 1 && await inBar('Pause') === 0, 'paused: the button is named "Play"');
const counter = await named.evaluate(() => document.getElementById('counter').textContent);
check(/^frame \d+ \/ 48$/.test(counter), `the counter reads "${counter}"`);
await named.close();

// &controls=0 hides the transport bar of an embedded page.
const bare = await openPage(browser, server.url('zantor.html?file=demo.fli&embed=1&controls=0'));
await showing(bare);
check(await bare.evaluate(() => getComputedStyle(document.getElementById('transport')).display) === 'none',
  'controls=0 hides the transport bar');
await bare.close();

await finish(browser, server);
