// Several files at once: dropped together they are the playlist beside the
// facts (names, sizes), played in order, each once (Play all); a file that
// fails gets a mark with its error and the list goes on; N and P go to the
// next and the previous file; Loop list starts again after the last.
import fs from 'node:fs';
import path from 'node:path';
import { check, encode, finish, launchBrowser, openPage, scratch, serve, waitState } from './support.mjs';

const browser = await launchBrowser();
const dir = scratch('playlist');
encode(dir, 'ONE.FLI', ['--gen=sunset', '--frames=4', '--speed=2']);
encode(dir, 'TWO.FLC', ['--gen=sunset', '--frames=5', '--speed=2', '--size=320x240']);
fs.writeFileSync(path.join(dir, 'NOTES.FLI'), 'Not an animation.\n'.repeat(20));
encode(dir, 'FOUR.FLI', ['--gen=plasma', '--frames=3', '--speed=2']);
const server = await serve(dir);
const page = await openPage(browser, server.url('zantor.html?card=vga'));
await page.evaluate(() => {
  window.played = [];
  const ccall = Module.ccall;
  Module.ccall = (name, ret, types, args, opts) => {
    if (name === 'zantor_web_play') window.played.push(args[0].split(' ')[0]);
    return ccall(name, ret, types, args, opts);
  };
});
const drop = (names) => page.evaluate((files) => {
  const dt = new DataTransfer();
  for (const [name, b64] of files) dt.items.add(new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], name));
  document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
}, names.map((n) => [n, fs.readFileSync(path.join(dir, n)).toString('base64')]));
const list = () => page.evaluate(() => [...document.querySelectorAll('#list li')].map((li) => ({
  text: li.textContent.replace(/\s+/g, ' ').trim(), current: li.hasAttribute('aria-current'),
  failed: li.querySelector('.failed') ? li.querySelector('.failed').title : null,
})));

await drop(['ONE.FLI', 'TWO.FLC', 'NOTES.FLI', 'FOUR.FLI']);
await page.waitForFunction(() => window.played.length === 4 && window.zantor.state === 'ended', { timeout: 60000 });
await new Promise((r) => setTimeout(r, 300));
const r = await page.evaluate(() => ({ played: window.played, plays: window.zantor.plays }));
const items = await list();
check(r.played.join(' ') === 'ONE.FLI TWO.FLC NOTES.FLI FOUR.FLI' && r.plays === 4,
  `four files dropped play in order, each once: ${r.played.join(' ')}`);
check(items.length === 4 && items[0].text.startsWith('ONE.FLI') && /bytes|KB/.test(items[0].text) && items[3].current,
  'the playlist: ' + items.map((i) => i.text).join('; '));
check(items[2].failed && /not an FLI, FLC or FLH file/.test(items[2].failed) && !items[0].failed,
  `NOTES.FLI is marked: ${JSON.stringify(items[2].failed)}`);

// Without Play all: P and N; then with Play all and Loop list, after the
// last file the first.
await page.click('#play-all');
await page.focus('#stage');
await page.keyboard.press('p');
await page.waitForFunction(() => window.played.length === 5 && window.zantor.state === 'ended', { timeout: 10000 });
await page.keyboard.press('n');
await page.waitForFunction(() => window.played.length === 6 && window.zantor.state === 'playing', { timeout: 10000 });
await page.click('#loop-list');
await page.click('#play-all');
await page.click('#loop');
await page.waitForFunction(() => window.played.length >= 7, { timeout: 30000 });
const more = await page.evaluate(() => window.played.slice(4, 7));
check(more.join(' ') === 'NOTES.FLI FOUR.FLI ONE.FLI', `P, N, then Loop list: ${more.join(' ')}`);
await page.click('#stop');
await waitState(page, 'ended', 10000);

fs.rmSync(dir, { recursive: true, force: true });
await finish(browser, server);
