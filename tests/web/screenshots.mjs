// Screenshots of the page while it plays, for looking at the layout (not a
// test; run by hand):
//   node tests/web/screenshots.mjs WEB_DIR ZANTOR ZANENC OUT_DIR
// writes OUT_DIR/<size>-<file>.png at 1280x800, 1120x800 and 390x844 for the
// FLC demo and a 320x200 FLI.
import fs from 'node:fs';
import path from 'node:path';
import { encode, finish, launchBrowser, openPage, scratch, serve } from './support.mjs';

const out = path.resolve(process.argv[5] || 'screenshots');
fs.mkdirSync(out, { recursive: true });
const dir = scratch('shots');
encode(dir, 'SUNSET.FLI', ['--gen=sunset', '--frames=24', '--speed=5']);
const browser = await launchBrowser();
const server = await serve(dir);
const SIZES = [[1280, 800, 1], [1120, 800, 1], [390, 844, 3]];
for (const [w, h, scale] of SIZES) {
  for (const file of ['demo.flc', 'SUNSET.FLI']) {
    const page = await browser.newPage();
    await page.setViewport({ width: w, height: h, deviceScaleFactor: scale, isMobile: w < 600, hasTouch: w < 600 });
    page.on('console', (m) => { if (m.type() === 'error') console.log('console error: ' + m.text()); });
    page.on('pageerror', (e) => console.log('page error: ' + e.message));
    await page.goto(server.url('zantor.html?file=' + file));
    await page.waitForFunction(() => window.zantor && window.zantor.frames.length > 8, { timeout: 30000 });
    const name = `${w}x${h}-${file.toLowerCase().replace('.', '-')}.png`;
    await page.screenshot({ path: path.join(out, name) });
    const g = await page.evaluate(() => {
      const c = document.getElementById('screen').getBoundingClientRect();
      return `${c.width}x${c.height} at ${c.left},${c.top}`;
    });
    console.log(name + ': canvas ' + g);
    await page.close();
  }
}
fs.rmSync(dir, { recursive: true, force: true });
await finish(browser, server);
