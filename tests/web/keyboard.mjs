// The page by keyboard during a play: Tab and Shift+Tab move the focus over
// every control and the play goes on; L loop or once, G a frame by number;
// a click on the picture pauses; full screen keeps the transport bar (it
// hides when nothing moves and comes back on a key) and Esc leaves it with
// the play going on; Esc closes Settings; the focus ring stands out.
import fs from 'node:fs';
import { check, encode, finish, launchBrowser, openPage, scratch, serve } from './support.mjs';

const browser = await launchBrowser();
const dir = scratch('keyboard');
encode(dir, 'LOOP.FLI', ['--gen=sunset', '--frames=12', '--speed=3']);
const server = await serve(dir);
const page = await openPage(browser, server.url('zantor.html?file=LOOP.FLI&card=vga'));
await page.waitForFunction(() => window.zantor.frames.length >= 3, { timeout: 30000 });

const shown = () => page.evaluate(() => window.zantor.frames.length);
const goesOn = async (what) => {
  const n = await shown();
  await page.waitForFunction((k) => window.zantor.frames.length >= k + 3, { timeout: 5000 }, n).catch(() => {});
  const s = await page.evaluate(() => ({ state: window.zantor.state, shown: window.zantor.frames.length }));
  check(s.state === 'playing' && s.shown >= n + 3, `${what}: the play goes on (${s.shown - n} frames since)`);
};
const focused = () => page.evaluate(() => document.activeElement && document.activeElement.id);

// Tab through the page: every control of the bar takes the focus.
const seen = new Set();
for (let i = 0; i < 20; ++i) {
  await page.keyboard.press('Tab');
  seen.add(await focused());
}
const BAR = ['play', 'seek', 'speed', 'loop', 'stop', 'full'];
check(BAR.every((id) => seen.has(id)), `Tab reaches ${BAR.filter((id) => seen.has(id)).join(', ')} of ${BAR.join(', ')}`);
await goesOn('twenty Tabs');
await page.focus('#loop');
await page.keyboard.down('Shift');
await page.keyboard.press('Tab');
await page.keyboard.up('Shift');
check(await focused() === 'speed', `Shift+Tab goes back (to ${await focused()})`);
for (const k of ['Control', 'Alt', 'Shift']) await page.keyboard.press(k);
await goesOn('Shift+Tab and the modifier keys');

// The focus ring of the stage and of a button against what is around it.
const ring = await page.evaluate(() => {
  const lum = (css) => {
    const [r, g, b] = css.match(/\d+(\.\d+)?/g).slice(0, 3).map((v) => {
      const c = v / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const contrast = (a, b) => (Math.max(lum(a), lum(b)) + 0.05) / (Math.min(lum(a), lum(b)) + 0.05);
  const button = document.getElementById('loop');
  return {
    button: contrast(getComputedStyle(button).outlineColor, getComputedStyle(document.getElementById('transport')).backgroundColor),
    width: parseFloat(getComputedStyle(button).outlineWidth),
  };
});
check(ring.button >= 3 && ring.width >= 2, `a focused button's ring: ${ring.width} px, contrast ${ring.button.toFixed(1)}:1`);
await page.focus('#stage');
const stageRing = await page.evaluate(() => {
  const s = getComputedStyle(document.getElementById('stage')).boxShadow;
  const [r, g, b] = s.match(/\d+/g).map(Number);
  const l = [r, g, b].map((v) => { const c = v / 255; return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; });
  const a = /rgba/.test(s) ? Number(s.match(/rgba\([^)]*,\s*([\d.]+)\)/)[1]) : 1;
  return { contrast: (0.2126 * l[0] + 0.7152 * l[1] + 0.0722 * l[2] + 0.05) / 0.05, alpha: a, css: s };
});
check(stageRing.contrast >= 3 && stageRing.alpha === 1, `the stage's ring ${stageRing.css}: contrast ${stageRing.contrast.toFixed(1)}:1`);

// L: once, then loop again.
await page.keyboard.press('l');
await page.waitForFunction(() => !window.zantor.looping, { timeout: 5000 });
check(await page.evaluate(() => document.getElementById('loop').getAttribute('aria-pressed')) === 'false', 'L: once');
await page.keyboard.press('L');
await page.waitForFunction(() => window.zantor.looping, { timeout: 5000 });
check(true, 'L again: loop');

// G: paused, go to frame 7 by number.
await page.keyboard.press(' ');
await page.waitForFunction(() => window.zantor.paused, { timeout: 5000 });
await page.keyboard.press('g');
check(await focused() === 'goto', 'G opens the frame field');
await page.keyboard.type('7');
await page.keyboard.press('Enter');
await page.waitForFunction(() => window.zantor.frame === 7, { timeout: 5000 });
check(await focused() === 'stage' && await page.evaluate(() => document.getElementById('goto').hidden),
  'G 7 Enter: frame 7, the field closed, the focus back on the picture');

// A click on the picture goes on, another pauses.
await page.click('#stage');
await page.waitForFunction(() => !window.zantor.paused, { timeout: 5000 });
await page.click('#stage');
await page.waitForFunction(() => window.zantor.paused, { timeout: 5000 });
check(true, 'a click on the picture goes on, the next pauses');
await page.click('#stage');

// Full screen: the bar is there, hides after 2 s at rest, a key brings it back.
const bar = () => page.evaluate(() => {
  const t = document.getElementById('transport').getBoundingClientRect();
  return { opacity: Number(getComputedStyle(document.getElementById('transport')).opacity),
    inside: t.bottom <= window.innerHeight + 1 && t.height > 0, full: !!document.fullscreenElement };
});
await page.keyboard.press('f');
await page.waitForFunction(() => document.fullscreenElement, { timeout: 5000 });
const b0 = await bar();
check(b0.full && b0.inside && b0.opacity === 1, `full screen: the bar shows (${JSON.stringify(b0)})`);
await page.waitForFunction(() => Number(getComputedStyle(document.getElementById('transport')).opacity) === 0, { timeout: 5000 });
check(true, 'full screen at rest: the bar hides');
await page.keyboard.press('Shift');
await page.waitForFunction(() => Number(getComputedStyle(document.getElementById('transport')).opacity) === 1, { timeout: 5000 });
check(true, 'a key brings the bar back');
await page.keyboard.press('Escape');
await page.waitForFunction(() => !document.fullscreenElement, { timeout: 5000 });
await goesOn('Esc in full screen leaves it');

// Esc closes Settings, from the page and from a field in it.
for (const where of ['page', 'field']) {
  await page.click('#settings-button');
  if (where === 'field') await page.focus('#vram');
  else await page.focus('#settings-button');
  await page.keyboard.press('Escape');
  check(await page.evaluate(() => document.getElementById('settings').hidden), `Esc in the ${where} closes Settings`);
}
await goesOn('Esc closing Settings');

fs.rmSync(dir, { recursive: true, force: true });
await finish(browser, server);
