// <zantor-player> on a plain page of the site: one script tag and the
// element play its src with its args, the transport bar shows with
// controls, the events come (ready, play, frame, ended with the exit code),
// the last frame is the native one, and the page around is left as it was.
import fs from 'node:fs';
import path from 'node:path';
import {
  check, encode, finish, hashRgb, launchBrowser, openPage, runNative, scratch, serve, waitState,
} from './support.mjs';

const browser = await launchBrowser();
const dir = scratch('element');
encode(dir, 'SUNSET.FLI', ['--gen=sunset', '--frames=10', '--speed=2']);
const native = runNative(dir, ['--card=vesa'], ['SUNSET.FLI', '/N=1']);
fs.writeFileSync(path.join(dir, 'mine.html'), `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>A page of my own</title><link rel="icon" href="favicon.svg"></head>
<body><p id="before">A page of my own</p>
<script type="module" src="zantor-player.js"></script>
<zantor-player id="p" src="SUNSET.FLI" args="/N=1" controls style="width: 640px"></zantor-player>
<script>
window.events = [];
const p = document.getElementById('p');
for (const n of ['ready', 'play', 'frame', 'ended', 'error']) p.addEventListener(n, (e) => window.events.push([n, e.detail]));
</script>
</body></html>
`);
const server = await serve(dir);
const page = await openPage(browser, server.url('mine.html'));
await waitState(page, 'ended', 60000);
const r = await page.evaluate(() => {
  const root = document.getElementById('p').shadowRoot;
  const c = root.getElementById('screen');
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  const rgb = [];
  for (let i = 0; i < d.length; i += 4) rgb.push(d[i], d[i + 1], d[i + 2]);
  const bar = root.getElementById('transport').getBoundingClientRect();
  return {
    names: [...new Set(window.events.map((e) => e[0]))], frames: window.events.filter((e) => e[0] === 'frame').length,
    ended: window.events.find((e) => e[0] === 'ended'), w: c.width, h: c.height, rgb,
    shown: c.getBoundingClientRect().width, bar: bar.height > 0, body: getComputedStyle(document.body).backgroundColor,
    search: location.search, top: !!root.getElementById('top') && getComputedStyle(root.getElementById('top')).display,
  };
});
check(r.names.join(' ') === 'ready play frame ended' && r.frames === 10 && r.ended[1].exitCode === 0,
  `the events: ${r.names.join(' ')}, ${r.frames} frames, ended with ${JSON.stringify(r.ended[1])}`);
check(hashRgb(r.w, r.h, Buffer.from(r.rgb)) === native.hashes[native.hashes.length - 1],
  `the element's canvas holds the last native frame (${r.w}x${r.h} shown ${r.shown} px wide)`);
check(r.bar && r.top === 'none' && r.shown === 640, 'controls: the transport bar, not the page\'s top bar; the picture fills the element');
check(r.body === 'rgba(0, 0, 0, 0)' && r.search === '', `the page around unchanged (background ${r.body}, address "${r.search}")`);
await page.close();

fs.rmSync(dir, { recursive: true, force: true });
await finish(browser, server);
