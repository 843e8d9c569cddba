// The page's probe: zantor_web_info gives, for a file in the page's file
// system, the same JSON as the native zantor --info --json (but for the
// path): the demos, a file of the encoder with a prefix record and no ring
// frame, and a file that is not an animation.
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { check, encode, finish, launchBrowser, openPage, scratch, serve, webDir, zantorBin } from './support.mjs';

const dir = scratch('info');
fs.writeFileSync(path.join(dir, 'notes.flc'), 'Not an animation.\n'.repeat(20));
encode(dir, 'shaped.flc', ['--frames=3', '--prefix', '--no-ring']);
const files = ['demo.fli', 'demo.flc', 'demo.flh', 'shaped.flc', 'notes.flc'];
for (const f of files.slice(0, 3)) fs.copyFileSync(path.join(webDir, f), path.join(dir, f));

const browser = await launchBrowser();
const server = await serve(dir);
const page = await openPage(browser, server.url('zantor.html'));
for (const f of files) {
  let native;
  try {
    native = execFileSync(zantorBin, ['--info', '--json', f], { cwd: dir, encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  } catch (e) {
    native = e.stdout;  // exit 1: not an animation
  }
  const bytes = [...fs.readFileSync(path.join(dir, f))];
  const web = await page.evaluate((name, data) => {
    const p = '/probe-test/' + name;
    FS.mkdirTree('/probe-test');
    FS.writeFile(p, new Uint8Array(data));
    return Module.ccall('zantor_web_info', 'string', ['string'], [p]);
  }, f, bytes);
  // The advice names the file by its absolute path: the folder differs.
  const same = web.replace('"/probe-test/' + f + '"', '"' + f + '"') === native.split(dir + '/').join('/probe-test/');
  check(same && JSON.parse(web).files.length === 1, `zantor_web_info of ${f} is the native --info --json` +
    (same ? '' : `\n--- page ---\n${web}\n--- native ---\n${native}`));
}
await finish(server, browser);
