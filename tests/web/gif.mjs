// Save GIF while the play goes on: asked for from the first frames, after a
// seek it still holds the frames and delays of the native export of one
// pass (no delay measured across the seek); Cancel leaves nothing saved;
// HiColor frames are reduced off the page's thread, which keeps answering
// (the lateness of a 20 ms timer meanwhile is printed).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {
  check, decodeGif, encode, finish, keepSaves, launchBrowser, needPillow, openPage, runNative, scratch, serve,
  testCase, watchLateness, writeHicolorFrames, zantorBin,
} from './support.mjs';

needPillow();
const browser = await launchBrowser();
const dir = scratch('gif-' + testCase);
const server = await serve(dir);
const savedGif = async (page, file) => {
  await page.waitForFunction(() => window.saved.gif, { timeout: 60000 });
  const out = path.join(dir, file + '.page.gif');
  fs.writeFileSync(out, Buffer.from(await page.evaluate(() => window.saved.gif), 'base64'));
  return decodeGif(out);
};
const status = (page) => page.evaluate(() => document.getElementById('status').textContent);

if (testCase === 'seek' || testCase === 'cancel') {
  encode(dir, 'SUNSET.FLI', ['--gen=sunset', '--frames=10', '--speed=3']);
  const native = runNative(dir, ['--card=vga'], ['SUNSET.FLI', '/N=1']);
  const nativeGif = path.join(dir, 'native.gif');
  execFileSync(zantorBin, ['--display=none', '--clock=virtual', '--card=vga', '--export=' + nativeGif, 'SUNSET.FLI', '/N=1'],
    { cwd: dir });
  const want = decodeGif(nativeGif);
  // Cancel: the play paused at its third frame, long before the pass ends.
  const page = await openPage(browser, server.url('zantor.html?file=SUNSET.FLI&card=vga'), testCase === 'seek' ? keepSaves
    : () => {
      let n = 0;
      window.zantorOnFrame = () => { if (++n === 3) Module._zantor_web_pause(1); };
      window.saved = {};
      window.zantorOnSave = (name) => { window.saved[name.replace(/.*\./, '')] = name; };
    });
  await page.waitForFunction((k) => window.zantor.frame >= k, { timeout: 30000, polling: 5 }, testCase === 'seek' ? 4 : 3);
  if (testCase === 'seek') {
    await page.evaluate(() => Module._zantor_web_seek(8));
    await page.click('#save-gif');
    const asked = await status(page);
    check(/^Saving sunset\.gif: frame \d+ of 10/.test(asked), `Save GIF asked for during the pass: "${asked}"`);
    const got = await savedGif(page, 'SUNSET.FLI');
    const first = got.findIndex((f, i) => f.hash !== native.hashes[i]);
    check(got.length === want.length && first < 0,
      `after a seek from frame 4 to 8: the GIF's ${got.length} frames are the capture's` + (first >= 0 ? `; frame ${first + 1} differs` : ''));
    const delays = got.map((f) => f.delay).join(' '), wantDelays = want.map((f) => f.delay).join(' ');
    check(delays === wantDelays, `after a seek: delays ${delays}, native ${wantDelays}`);
    check(/^Saved sunset\.gif \(10 frames\)$/.test(await status(page)), `then: "${await status(page)}"`);
  } else {
    await page.click('#save-gif');
    await page.click('#save-cancel');
    const said = await status(page);
    await page.evaluate(() => Module._zantor_web_pause(0));
    const n = await page.evaluate(() => window.zantor.frames.length);
    await page.waitForFunction((k) => window.zantor.frames.length > k + 12, { timeout: 30000 }, n);
    const after = await page.evaluate(() => ({ saved: !!window.saved.gif,
      again: !document.getElementById('save-gif').disabled, cancel: document.getElementById('save-cancel').hidden }));
    check(said === 'Save GIF cancelled' && !after.saved && after.again && after.cancel,
      `Cancel: "${said}", nothing saved a pass later, Save GIF there again (${JSON.stringify(after)})`);
  }
  await page.close();
} else if (testCase === 'hicolor') {
  // 8 frames of 640x480 in thousands of colours each.
  const png = writeHicolorFrames(dir, 8, 30);
  encode(dir, 'HI.FLH', ['--from=' + png, '--speed=4']);
  const page = await openPage(browser, server.url('zantor.html?file=HI.FLH&args=/N=1&card=vesa'), keepSaves);
  await watchLateness(page);
  await page.waitForFunction(() => window.zantor.frames.length >= 1, { timeout: 30000 });
  await page.click('#save-gif');
  await page.evaluate(() => { window.worstLate = 0; });
  const got = await savedGif(page, 'HI.FLH');
  const r = await page.evaluate(() => ({ late: window.worstLate, count: window.zantor.frameCount }));
  const said = await status(page);
  check(got.length === r.count && /reduced to 256 in \d+\.\d s\)$/.test(said),
    `HiColor: ${got.length} frames of ${r.count} saved, "${said}"`);
  console.log(`the page's 20 ms timer was at most ${r.late.toFixed(0)} ms late while the GIF was made`);
  await page.close();
} else {
  throw new Error('no case ' + testCase);
}

fs.rmSync(dir, { recursive: true, force: true });
await finish(browser, server);
