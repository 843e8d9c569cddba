// Shared helpers of the browser tests: the headless browser, a file server
// on the loopback address, the native program's captures, and the page's
// own state.
//
// Every test is a script run by ctest as
//   node TEST.mjs WEB_DIR ZANTOR ZANENC [CASE]
// WEB_DIR is the web build (zantor.html and the demos), ZANTOR and ZANENC
// the native player and encoder.  A test that cannot run here (no web
// build, no browser, no puppeteer-core) says why and exits with 77, which
// ctest reports as skipped.
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

export const SKIP = 77;

export function skip(why) {
  console.log('SKIPPED: ' + why);
  process.exit(SKIP);
}

export function fail(why) {
  console.error('FAILED: ' + why);
  process.exitCode = 1;
}

export function check(ok, what) {
  if (!ok) fail(what);
  else console.log('ok: ' + what);
  return ok;
}

let [webDir, zantorBin, zanencBin] = process.argv.slice(2, 5).map((p) => p && path.resolve(p));
const testCase = process.argv[5];
export { testCase, webDir, zantorBin, zanencBin };

// For scripts with other arguments (the benchmarks): the folders and programs.
export function setPaths(paths) {
  ({ webDir, zantorBin, zanencBin } = Object.fromEntries(
    Object.entries({ webDir, zantorBin, zanencBin, ...paths }).map(([k, v]) => [k, v && path.resolve(v)])));
}

export function scratch(tag) {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'zantor-web-' + tag + '-'));
}

// The browser: ZANTOR_CHROMIUM, else the first of these names on PATH.
function findBrowser() {
  if (process.env.ZANTOR_CHROMIUM) return process.env.ZANTOR_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    for (const dir of (process.env.PATH || '').split(':')) {
      const p = path.join(dir, name);
      try {
        fs.accessSync(p, fs.constants.X_OK);
        return p;
      } catch { /* not here */ }
    }
  }
  return null;
}

// needPage: false for tests that do not open the player's page.
export async function launchBrowser({ needPage = true } = {}) {
  if (needPage && !fs.existsSync(path.join(webDir || '', 'zantor.html'))) {
    skip('the web target was not built (no emscripten)');
  }
  const exe = findBrowser();
  if (!exe) skip('no Chromium on PATH (ZANTOR_CHROMIUM names one)');
  let puppeteer;
  try {
    puppeteer = (await import('puppeteer-core')).default;
  } catch {
    skip('puppeteer-core is not installed (npm install in tests/web)');
  }
  const profile = scratch('profile');
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-dev-shm-usage', '--window-size=1280,800'];
  // Chromium's sandbox refuses to run as root.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: exe, headless: true, userDataDir: profile, args,
    defaultViewport: { width: 1280, height: 800 },
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// Serves the web build, and beside it (same origin) the files of extraDir,
// on 127.0.0.1 at a free port.  Returns {url(path), close()}.
export async function serve(extraDir) {
  const types = {
    '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.css': 'text/css',
    '.svg': 'image/svg+xml',
  };
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://localhost').pathname).replace(/^\/+/, '');
    const candidates = [path.join(webDir, name), extraDir && path.join(extraDir, name)].filter(Boolean);
    const file = candidates.find((p) => !name.includes('..') && fs.existsSync(p) && fs.statSync(p).isFile());
    if (!file) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    res.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const port = server.address().port;
  return {
    url: (p) => `http://127.0.0.1:${port}/${p}`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// A page of the player with the messages of its console kept for the log;
// an error on its console (a file it could not load, an exception) fails
// the test, but for the 404 of a file the test names as missing.  Each page
// has a browser context of its own: no settings kept by another page.
export async function openPage(browser, url, beforeLoad, missing) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  page.once('close', () => context.close().catch(() => {}));
  page.on('pageerror', (e) => fail('page error: ' + e.message));
  page.on('console', (m) => {
    const where = m.location() && m.location().url;
    if (m.type() !== 'error' || (missing && where && where.endsWith('/' + missing) && /404/.test(m.text()))) return;
    fail('console error: ' + m.text() + ' ' + JSON.stringify(m.location()));
  });
  if (beforeLoad) await page.evaluateOnNewDocument(beforeLoad);
  await page.goto(url);
  await page.waitForFunction(() => window.zantor && window.zantor.state !== 'loading', { timeout: 30000 });
  return page;
}

export async function waitState(page, state, timeout = 60000) {
  await page.waitForFunction((s) => window.zantor.state === s, { timeout }, state);
}

// A 20 ms timer on the page's thread from now on: window.worstLate is how
// much later than its interval it has come at the worst (how soon the page
// answers input); set it to 0 to measure from then.
export async function watchLateness(page) {
  await page.evaluate(() => {
    window.worstLate = 0;
    let last = performance.now();
    setInterval(() => {
      const now = performance.now();
      window.worstLate = Math.max(window.worstLate, now - last - 20);
      last = now;
    }, 20);
  });
}

// Installed before the page loads: the hash of every frame the player
// shows (the picture handed to the canvas, an ImageData), and canvasHash()
// of what the canvas holds now, read back with getImageData.
export function hashEveryFrame() {
  const hash = (w, h, d) => {
    let x = 0x811c9dc5;
    for (let i = 0; i < d.length; i += 4) {
      for (let j = 0; j < 3; ++j) x = Math.imul(x ^ d[i + j], 0x01000193) >>> 0;
    }
    return w + 'x' + h + ':' + x.toString(16);
  };
  window.frameHashes = [];
  window.zantorOnFrame = (image) => window.frameHashes.push(hash(image.width, image.height, image.data));
  window.canvasHash = () => {
    const c = document.getElementById('screen');
    return hash(c.width, c.height, c.getContext('2d').getImageData(0, 0, c.width, c.height).data);
  };
}

// The same hash (FNV-1a over the RGB bytes) of a picture decoded from a PNG.
export function hashRgb(width, height, rgb) {
  let h = 0x811c9dc5;
  for (let i = 0; i < rgb.length; ++i) h = Math.imul(h ^ rgb[i], 0x01000193) >>> 0;
  return width + 'x' + height + ':' + h.toString(16);
}

// Decodes an 8-bit RGB PNG without interlacing (what --capture writes).
export function readPng(file) {
  const buf = fs.readFileSync(file);
  let pos = 8;
  let width = 0, height = 0;
  const idat = [];
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos);
    const type = buf.toString('latin1', pos + 4, pos + 8);
    const data = buf.subarray(pos + 8, pos + 8 + len);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8 || data[9] !== 2 || data[12] !== 0) throw new Error(file + ': not 8-bit RGB');
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    pos += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * 3;
  const rgb = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = rgb.subarray(y * stride, (y + 1) * stride);
    const up = y > 0 ? rgb.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let x = 0; x < stride; ++x) {
      const a = x >= 3 ? out[x - 3] : 0, b = up[x], c = x >= 3 ? up[x - 3] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[x] = v & 0xff;
    }
  }
  return { width, height, rgb };
}

// Runs the native player with the virtual clock in folder dir (drive C:)
// and returns {stdout, code, hashes} with the hash of every frame captured.
export function runNative(dir, launcherArgs, playerArgs) {
  const capture = path.join(dir, 'capture-' + crypto.randomBytes(4).toString('hex'));
  let stdout = '', code = 0;
  try {
    stdout = execFileSync(zantorBin, ['--display=none', '--clock=virtual', '--capture=' + capture,
      ...launcherArgs, ...playerArgs], { cwd: dir, encoding: 'latin1' });
  } catch (e) {
    stdout = e.stdout || '';
    code = e.status;
  }
  const frames = fs.existsSync(capture) ? fs.readdirSync(capture).filter((f) => /^frame\d+\.png$/.test(f)).sort() : [];
  const hashes = frames.map((f) => {
    const p = readPng(path.join(capture, f));
    return hashRgb(p.width, p.height, p.rgb);
  });
  fs.rmSync(capture, { recursive: true, force: true });
  return { stdout, code, hashes };
}

// Our encoder writes file into dir with the options given.
export function encode(dir, file, options) {
  execFileSync(zanencBin, [...options, path.join(dir, file)], { stdio: 'inherit' });
}

// Python with Pillow, to decode what the page saves.
export const python = fs.existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';

// count PNG frames of 640x480 in thousands of colours each (red across,
// green down, blue moving by step a frame) in a new folder png of dir, for
// our encoder's --from=: HiColor frames that a GIF must reduce.
export function writeHicolorFrames(dir, count, step) {
  const png = path.join(dir, 'png');
  fs.mkdirSync(png);
  execFileSync(python, ['-c', `
import sys
from PIL import Image
count, step = int(sys.argv[2]), int(sys.argv[3])
for k in range(count):
    im = Image.new('RGB', (640, 480))
    im.putdata([((x * 255) // 639, (y * 255) // 479, (k * step + x + y) % 256) for y in range(480) for x in range(640)])
    im.save(sys.argv[1] + '/f%02d.png' % k)`, png, String(count), String(step)]);
  return png;
}
export function needPillow() {
  try {
    execFileSync(python, ['-c', 'import PIL'], { stdio: 'ignore' });
  } catch {
    skip('no Pillow to decode the GIF');
  }
}

// Frames and delays (hundredths) of a GIF, by Pillow.
export function decodeGif(file) {
  const script = `
import sys, json, hashlib
from PIL import Image
im = Image.open(sys.argv[1]); out = []
for i in range(im.n_frames):
    im.seek(i); rgb = im.convert('RGB')
    out.append({'w': rgb.width, 'h': rgb.height, 'rgb': rgb.tobytes().hex(), 'delay': im.info.get('duration', 0) // 10})
print(json.dumps(out))`;
  return JSON.parse(execFileSync(python, ['-c', script, file], { maxBuffer: 1 << 28 }).toString()).map((f) =>
    ({ hash: hashRgb(f.w, f.h, Buffer.from(f.rgb, 'hex')), delay: f.delay }));
}

// Installed before the page loads: what the page saves, by extension, as
// base64 in window.saved.
export function keepSaves() {
  window.saved = {};
  window.zantorOnSave = async (name, blob) => {
    const b = new Uint8Array(await blob.arrayBuffer());
    let s = '';
    for (const x of b) s += String.fromCharCode(x);
    window.saved[name.replace(/.*\./, '')] = btoa(s);
  };
}

// Ends the test: closes what it opened and sets the exit code.
export async function finish(...closers) {
  for (const c of closers) await c.close();
  process.exit(process.exitCode || 0);
}
