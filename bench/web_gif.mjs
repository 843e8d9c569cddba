// Save GIF in the page while it plays: how long the GIF takes from the
// click, the page's JS heap at its largest meanwhile (the frames on their
// way to the worker; the worker's own heap is not in it) and the lateness
// of a 20 ms timer on the page's thread (how well the page answers input).
//
//   node bench/web_gif.mjs WEB_DIR ZANENC
//
// Two files made by our encoder: a 384-frame 320x200 FLI (palette
// frames), and 12 frames of 640x480 HiColor in thousands of colours each
// (reduced to 256 in the worker).  Needs Pillow (python3) for the frames.
import fs from 'node:fs';
import {
  encode, launchBrowser, openPage, scratch, serve, setPaths, watchLateness, writeHicolorFrames,
} from '../tests/web/support.mjs';

const [webDir, zanenc] = process.argv.slice(2);
setPaths({ webDir, zanencBin: zanenc });
const dir = scratch('gifbench');
encode(dir, 'LONG.FLI', ['--gen=sunset', '--frames=384', '--speed=1']);
const png = writeHicolorFrames(dir, 12, 20);
encode(dir, 'HI.FLH', ['--from=' + png, '--speed=4']);
const browser = await launchBrowser();
const server = await serve(dir);
for (const [file, card] of [['LONG.FLI', 'vga'], ['HI.FLH', 'vesa']]) {
  const page = await openPage(browser, server.url(`zantor.html?file=${file}&card=${card}`), () => {
    window.zantorOnSave = () => { window.savedAt = performance.now(); };
  });
  await page.waitForFunction(() => window.zantor.frames.length >= 1, { timeout: 60000 });
  await watchLateness(page);
  await page.evaluate(() => {
    window.clickedAt = performance.now();
    document.getElementById('save-gif').click();
  });
  let heap = 0;
  while (!(await page.evaluate(() => window.savedAt))) {
    heap = Math.max(heap, (await page.metrics()).JSHeapUsedSize);
    await new Promise((r) => setTimeout(r, 200));
  }
  const r = await page.evaluate(() => ({ s: (window.savedAt - window.clickedAt) / 1000, late: window.worstLate,
    status: document.getElementById('status').textContent }));
  console.log(`${file}: saved ${r.s.toFixed(1)} s after the click; JS heap at most ${(heap / 1048576).toFixed(1)} MiB; ` +
    `the 20 ms timer at most ${r.late.toFixed(0)} ms late; "${r.status}"`);
  await page.close();
}
await browser.close();
await server.close();
fs.rmSync(dir, { recursive: true, force: true });
