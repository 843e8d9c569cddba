// Errors look like errors: red in the status and written over the stage,
// embedded too; bad settings in a link say which values are good; Play with
// no file says so; and two files dropped in one turn give one play.
import fs from 'node:fs';
import path from 'node:path';
import { check, finish, launchBrowser, openPage, scratch, serve, waitState, webDir } from './support.mjs';

const browser = await launchBrowser();
const dir = scratch('errors');
fs.writeFileSync(path.join(dir, 'notes.flc'), 'This is a text file, not an animation.\n'.repeat(40));
const server = await serve(dir);

// What the page shows of an error: the overlay's text and whether it is
// seen, the status and its colour.
const shown = (page) => page.evaluate(() => {
  const o = document.getElementById('overlay');
  const st = document.getElementById('status');
  const r = o.getBoundingClientRect();
  return {
    overlay: o.hidden ? '' : o.textContent, visible: !o.hidden && r.width > 0 && r.height > 0,
    status: st.textContent, red: getComputedStyle(st).color === 'rgb(255, 107, 107)',
    error: window.zantor.error,
  };
});

// [query, text the message has, embedded]
const CASES = [
  ['file=missing.flc&embed=1', 'missing.flc: no such file beside the page'],
  ['file=notes.flc&embed=1', 'C:\\NOTES.FLC is not an FLI, FLC or FLH file: bytes 4-5 hold 6920h'],
  ['file=&embed=1', 'names no file'],
  ['file=demo.fli&vram=-5', 'from 64 to 16384'],
  ['file=demo.fli&card=nosuch', 'the cards are: vesa, vga, none,'],
  ['file=notes.flc', 'C:\\NOTES.FLC is not an FLI, FLC or FLH file'],
  ['file=demo.flh&card=tseng4000', 'cannot set HiColor mode 2: the HiColor DAC (Settings) or the card vesa (Settings) shows it'],
];
for (const [query, text] of CASES) {
  const page = await openPage(browser, server.url('zantor.html?' + query), null, 'missing.flc');
  await waitState(page, 'ended');
  await page.waitForFunction(() => window.zantor.error, { timeout: 10000 });
  const s = await shown(page);
  check(s.visible && s.overlay.includes(text), `${query}: over the stage ${JSON.stringify(s.overlay)}`);
  if (!query.includes('embed=1')) check(s.red && s.status.includes(text), `${query}: red status ${JSON.stringify(s.status)}`);
  await page.close();
}

// Play before a file is chosen.
const empty = await openPage(browser, server.url('zantor.html'));
await empty.click('#play');
const e = await shown(empty);
check(e.visible && e.red && /Choose a file first/.test(e.overlay), 'Play without a file: ' + JSON.stringify(e.overlay));
// A bad value typed in the settings is refused with the good ones.
await empty.click('#settings-button');
await empty.type('#vram', '99999');
await empty.select('#demo', 'demo.fli');
await empty.waitForFunction(() => (window.zantor.error || '').includes('16384'), { timeout: 10000 });
const v = await shown(empty);
check(v.overlay.includes('from 64 to 16384') && await empty.evaluate(() => window.zantor.plays) === 0,
  'video memory 99999 typed: ' + JSON.stringify(v.overlay));
await empty.close();

// Two files dropped in one turn: one play, of the second, and never two
// plays at once.
const dropped = await openPage(browser, server.url('zantor.html'));
await dropped.evaluate(() => { document.getElementById('passes').value = '1'; });
const [fli, flc] = ['demo.fli', 'demo.flc'].map((n) => fs.readFileSync(path.join(webDir, n)).toString('base64'));
await dropped.evaluate((a, b) => {
  const file = (b64, name) => new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], name);
  for (const [b64, name] of [[a, 'first.fli'], [b, 'second.flc']]) {
    const dt = new DataTransfer();
    dt.items.add(file(b64, name));
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
  }
}, fli, flc);
await waitState(dropped, 'ended', 60000);
const d = await dropped.evaluate(() => ({ plays: window.zantor.plays, frames: window.zantor.frames.length,
  code: window.zantor.exitCode, facts: document.getElementById('facts').textContent }));
check(d.plays === 1 && d.code === 0 && d.frames >= 64 && d.facts.includes('second.flc'),
  `two drops in one turn: ${d.plays} play, ${d.frames} frames (of second.flc), exit code ${d.code}`);

// A file dropped while a play runs: that play ends first, then the new one
// plays; zantor_web_play never runs twice at once.
await dropped.evaluate(() => {
  window.inPlay = 0;
  window.mostAtOnce = 0;
  const ccall = Module.ccall;
  Module.ccall = (name, ...rest) => {
    const r = ccall(name, ...rest);
    if (name !== 'zantor_web_play') return r;
    window.mostAtOnce = Math.max(window.mostAtOnce, ++window.inPlay);
    return Promise.resolve(r).finally(() => --window.inPlay);
  };
  document.getElementById('passes').value = '';
});
const drop = (b64, name) => dropped.evaluate((data, n) => {
  const dt = new DataTransfer();
  dt.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], n));
  document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
}, b64, name);
await drop(fli, 'third.fli');
await dropped.waitForFunction(() => window.zantor.plays === 2 && window.zantor.frames.length > 3, { timeout: 30000 });
await drop(flc, 'fourth.flc');
await dropped.waitForFunction(() => window.zantor.plays === 3 && window.zantor.frames.length > 3, { timeout: 30000 });
const later = await dropped.evaluate(() => ({ most: window.mostAtOnce, state: window.zantor.state,
  facts: document.getElementById('facts').textContent }));
check(later.most === 1 && later.state === 'playing' && later.facts.includes('fourth.flc'),
  `a drop during a play: the play ended first (at most ${later.most} play at once), fourth.flc plays`);
await dropped.close();

fs.rmSync(dir, { recursive: true, force: true });
await finish(browser, server);
