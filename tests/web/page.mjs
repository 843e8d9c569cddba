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
    controls: getComputedStyle(document.getElementById('controls')).display,
    text: getComputedStyle(document.getElementById('text')).display,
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
// the picture's shape (320x200 shown 4:3), centred.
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
const page = await openPage(browser, server.url('zantor.html?file=demo.fli&args=/N=1%20/STAY'));
await showing(page);
const windowed = await fitting(page, 'in the page');
await page.click('#full');
await page.waitForFunction(() => document.fullscreenElement && document.fullscreenElement.id === 'stage');
await page.waitForFunction((w) => document.getElementById('screen').getBoundingClientRect().width !== w, {}, windowed.w);
const full = await fitting(page, 'full screen');
check(full.w > windowed.w, `full screen is larger (${full.w} wide, ${windowed.w} in the page)`);
await page.keyboard.press('Enter');
await waitState(page, 'ended');
await page.close();

// A bundled demo chosen from the list plays.
const demos = await openPage(browser, server.url('zantor.html'));
await demos.type('#passes', '1');
await demos.select('#demo', 'demo.flc');
await waitState(demos, 'ended', 60000);
const d = await demos.evaluate(() => ({ frames: window.zantor.frames.length, code: window.zantor.exitCode }));
check(d.frames === 64 && d.code === 0, `demo.flc from the list: ${d.frames} frames, exit code ${d.code}`);

await finish(browser, server);
