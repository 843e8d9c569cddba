// Links that share and settings that stay: choosing a demo puts the file
// and every setting that is not the usual one in the page's address, which
// plays the same in a browser that has never seen the page; the settings
// are kept across a reload, and Reset puts them back; a bad setting from a
// link is said once and the next play goes without it; a file dropped from
// the computer keeps the settings in the address but not the file.
import fs from 'node:fs';
import path from 'node:path';
import { check, finish, launchBrowser, openPage, serve, waitState, webDir } from './support.mjs';

const browser = await launchBrowser();
const server = await serve();
const fields = (page) => page.evaluate(() => Object.fromEntries(['card', 'vram', 'passes', 'more'].map((id) =>
  [id, document.getElementById(id).value])));
const set = (page, id, value) => page.evaluate((i, v) => {
  const e = document.getElementById(i);
  e.value = v;
  e.dispatchEvent(new Event('change', { bubbles: true }));
}, id, value);
const query = (page) => page.evaluate(() => Object.fromEntries(new URLSearchParams(location.search)));

// Settings chosen, then a demo: the address says both.
const page = await openPage(browser, server.url('zantor.html'));
await set(page, 'card', 'tseng4000');
await set(page, 'vram', '512');
await set(page, 'passes', '1');
await page.select('#demo', 'demo.flc');
await waitState(page, 'ended', 60000);
const q = await query(page);
check(q.file === 'demo.flc' && q.card === 'tseng4000' && q.vram === '512' && q.passes === '1' && Object.keys(q).length === 4,
  'the address after a demo: ' + JSON.stringify(q));
const shared = await page.evaluate(() => location.href);

// The address in a browser that has never seen the page.
const other = await openPage(browser, shared);
await waitState(other, 'ended', 60000);
const o = await other.evaluate(() => ({ frames: window.zantor.frames.length, code: window.zantor.exitCode,
  facts: document.getElementById('facts').textContent }));
const of = await fields(other);
check(o.code === 0 && o.frames === 64 && o.facts.includes('demo.flc') && of.card === 'tseng4000' && of.vram === '512' &&
  of.passes === '1', `the shared address plays demo.flc once on tseng4000 with 512 KB (${JSON.stringify({ ...o, ...of })})`);
await other.close();

// A reload without the query keeps the settings; Reset puts them back.
await page.goto(server.url('zantor.html'));
await page.waitForFunction(() => window.zantor.state === 'ready');
const kept = await fields(page);
check(kept.card === 'tseng4000' && kept.vram === '512' && kept.passes === '1', 'kept across a reload: ' + JSON.stringify(kept));
await page.click('#settings-button');
await page.click('#settings-reset');
await page.goto(server.url('zantor.html'));
await page.waitForFunction(() => window.zantor.state === 'ready');
const reset = await fields(page);
check(reset.card === 'vesa' && reset.vram === '' && reset.passes === '' && (await page.evaluate(() => location.search)) === '',
  'after Reset and a reload: ' + JSON.stringify(reset));

// A file from the computer: the settings in the address, the file not.
await set(page, 'passes', '1');
const fli = fs.readFileSync(path.join(webDir, 'demo.fli')).toString('base64');
await page.evaluate((b64) => {
  const dt = new DataTransfer();
  dt.items.add(new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], 'mine.fli'));
  document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
}, fli);
await waitState(page, 'ended', 60000);
const dq = await query(page);
const note = await page.evaluate(() => document.getElementById('facts').textContent);
check(!dq.file && dq.passes === '1' && note.includes('cannot be shared'),
  `a dropped file: the address ${JSON.stringify(dq)}, the facts say it cannot be shared`);
await page.close();

// A bad setting from a link: said once, and the next demo plays without it.
const BAD = [
  ['file=demo.fli&vram=-5', 'from 64 to 16384', 'vram'],
  ['file=demo.fli&args=/BOGUS', 'the player has no option "/BOGUS"; its options are', 'more'],
];
for (const [link, text, id] of BAD) {
  const p = await openPage(browser, server.url('zantor.html?' + link));
  await p.waitForFunction(() => window.zantor.error, { timeout: 30000 });
  const error = await p.evaluate(() => window.zantor.error);
  check(error.includes(text), `${link}: ${JSON.stringify(error)}`);
  await p.waitForFunction(() => window.zantor.state === 'ended');
  await p.select('#demo', 'demo.flc');
  await p.waitForFunction(() => window.zantor.frames.length > 3, { timeout: 30000 });
  const after = await p.evaluate((i) => ({ error: window.zantor.error, value: document.getElementById(i).value,
    q: location.search }), id);
  check(after.error === null && after.value === '' && after.q === '?file=demo.flc',
    `${link}: the next demo plays without it (${JSON.stringify(after)})`);
  await p.close();
}

await finish(browser, server);
