// The text panel shows the player's text screen: a file that is not an
// animation gives the player's own message (opened with the file picker
// and dropped onto the page), the /DEBUG report equals the native one for
// the same card, and /TIME adds its line.
import fs from 'node:fs';
import path from 'node:path';
import {
  check, finish, launchBrowser, openPage, runNative, scratch, serve, testCase, waitState, webDir,
} from './support.mjs';

const dir = scratch('text');
const browser = await launchBrowser();
const server = await serve(dir);
const panel = (page) => page.evaluate(() => window.zantor.text());

if (testCase === 'bad-file') {
  const junk = path.join(dir, 'notes.flc');
  fs.writeFileSync(junk, 'This is a text file, not an animation.\n'.repeat(40));
  const message = "Can't open animation, or unrecognized type.";

  const picked = await openPage(browser, server.url('zantor.html'));
  await (await picked.$('#file')).uploadFile(junk);
  await waitState(picked, 'ended');
  check((await panel(picked)).includes(message), 'a text file opened with the picker: ' + JSON.stringify(await panel(picked)));
  check(await picked.evaluate(() => window.zantor.exitCode) === 1, 'exit code 1 after the message');

  const dropped = await openPage(browser, server.url('zantor.html'));
  await dropped.evaluate((text) => {
    const dt = new DataTransfer();
    dt.items.add(new File([text], 'readme.fli'));
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
  }, 'Not an animation either.\n');
  await waitState(dropped, 'ended');
  check((await panel(dropped)).includes(message), 'a text file dropped onto the page: ' + JSON.stringify(await panel(dropped)));
} else {
  // The /DEBUG report waits for a key after it; the page gets Enter, the
  // key the native player reads without a screen.
  const CARDS = [
    { card: 'vesa', file: 'demo.flh' },
    { card: 'tseng4000', hicolor: true, file: 'demo.flh' },
    { card: 'paradise', file: 'demo.fli' },
    { card: 'vga', file: 'demo.fli', vram: 256 },
  ];
  for (const c of CARDS) {
    const name = c.file.toUpperCase();
    fs.copyFileSync(path.join(webDir, c.file), path.join(dir, name));
    const launcher = ['--card=' + c.card, ...(c.hicolor ? ['--hicolor-dac'] : []), ...(c.vram ? ['--vram=' + c.vram] : [])];
    const native = runNative(dir, launcher, [name, '/N=1', '/DEBUG']).stdout.replace(/\r/g, '');
    const page = await openPage(browser, server.url(`zantor.html?file=${name}&args=/N=1%20/DEBUG&card=${c.card}` +
      (c.hicolor ? '&hicolor=1' : '') + (c.vram ? '&vram=' + c.vram : '')));
    const last = native.trimEnd().split('\n').pop();
    await page.waitForFunction((l) => window.zantor.text().includes(l), { timeout: 30000 }, last);
    await page.keyboard.press('Enter');
    await waitState(page, 'ended');
    const shown = await panel(page);
    check(shown === native && native.includes('VGA type is:'),
      `/DEBUG on ${c.card}${c.hicolor ? ' with a HiColor DAC' : ''}` + (shown === native ? '' :
        `\n--- page ---\n${shown}\n--- native ---\n${native}`));
    await page.close();
  }

  const timed = await openPage(browser, server.url('zantor.html?file=DEMO.FLI&args=/N=1%20/TIME&card=vga'));
  await waitState(timed, 'ended');
  const nativeTime = runNative(dir, ['--card=vga'], ['DEMO.FLI', '/N=1', '/TIME']).stdout;
  const line = /^Time: \d+$/m;
  check(line.test(await panel(timed)) && line.test(nativeTime), '/TIME: ' + JSON.stringify(await panel(timed)));
}

fs.rmSync(dir, { recursive: true, force: true });
await finish(browser, server);
