// The sound on the page: once the page has had a click, the samples of a
// file's audio records reach the Web Audio graph in the order of the play
// (a tap on the node every buffer goes through, an AudioWorklet, sees the
// records' bytes one after the other); before the click none are played;
// Save GIF says the sound is left out.
import fs from 'node:fs';
import path from 'node:path';
import { check, encode, finish, launchBrowser, openPage, scratch, serve, waitState } from './support.mjs';

const browser = await launchBrowser();
const dir = scratch('sound');
// Noise, so that every run of 64 samples is found at one place only.
const rate = 11025, seconds = 3;
const noise = Buffer.alloc(rate * seconds);
let seed = 12345;
for (let i = 0; i < noise.length; ++i) {
  seed = (seed * 1103515245 + 12345) >>> 0;
  noise[i] = 32 + ((seed >>> 16) % 192);
}
const header = Buffer.alloc(44);
header.write('RIFF', 0);
header.writeUInt32LE(36 + noise.length, 4);
header.write('WAVEfmt ', 8);
header.writeUInt32LE(16, 16);
header.writeUInt16LE(1, 20);
header.writeUInt16LE(1, 22);
header.writeUInt32LE(rate, 24);
header.writeUInt32LE(rate, 28);
header.writeUInt16LE(1, 32);
header.writeUInt16LE(8, 34);
header.write('data', 36);
header.writeUInt32LE(noise.length, 40);
fs.writeFileSync(path.join(dir, 'noise.wav'), Buffer.concat([header, noise]));
encode(dir, 'SOUND.FLC', ['--gen=sunset', '--size=64x40', '--frames=20', '--speed-ms=100',
  '--audio=' + path.join(dir, 'noise.wav')]);

// The records' samples in the order a looping play meets them: frames 1 to
// 20 and the ring frame, then frames 2 to 20 and the ring frame again.
const file = fs.readFileSync(path.join(dir, 'SOUND.FLC'));
const records = [];
for (let at = 128; at + 6 <= file.length;) {
  const size = file.readUInt32LE(at), kind = file.readUInt16LE(at + 4);
  if (kind === 0xAAAA) {
    records.push(file.subarray(at + 16, at + 16 + size));
    at += 16 + size;
  } else {
    at += size;
  }
}
check(records.length === 21, `the file holds ${records.length} audio records, one before each frame record`);
const order = [...records];
for (let pass = 0; pass < 4; ++pass) order.push(...records.slice(1));
const played = Buffer.concat(order);

const server = await serve(dir);
const page = await openPage(browser, server.url('zantor.html?file=SOUND.FLC'));
await waitState(page, 'playing', 60000);
// The tap: every render quantum of the node the buffers go through.
await page.evaluate(async () => {
  const sound = await import(new URL('sound.js', location.href).href);
  window.tapped = [];
  const code = 'class Tap extends AudioWorkletProcessor { process(inputs) { const c = inputs[0][0];' +
    ' if (c) this.port.postMessage(c.slice()); return true; } } registerProcessor("tap", Tap);';
  const url = URL.createObjectURL(new Blob([code], { type: 'text/javascript' }));
  window.contextRate = 0;
  sound.tapSound(async (ctx, out) => {
    await ctx.audioWorklet.addModule(url);
    const tap = new AudioWorkletNode(ctx, 'tap');
    tap.port.onmessage = (e) => window.tapped.push(...e.data);
    out.connect(tap);
    tap.connect(ctx.destination);
    window.contextRate = ctx.sampleRate;
  });
});
await new Promise((r) => setTimeout(r, 500));
check((await page.evaluate(() => window.tapped.length)) === 0, 'before a click the page plays no sound');
// A click beside the picture (one on it pauses).
await page.mouse.click(3, 3);
await page.waitForFunction(() => window.tapped.filter((x) => x !== 0).length > 12000, { timeout: 20000 });
const tapped = await page.evaluate(() => window.tapped);
check((await page.evaluate(() => window.contextRate)) === rate, 'the graph runs at the sound\'s own rate');

// From the first sample that is not silence: the bytes as the records hold them.
const first = tapped.findIndex((x) => x !== 0);
const heard = Buffer.from(tapped.slice(first).map((x) => Math.round(x * 128 + 128)));
const at = played.indexOf(heard.subarray(0, 64));
check(at >= 0, `the first samples heard are the file's (at sample ${at} of the play's sound)`);
let same = 0;
while (same < heard.length && at + same < played.length && heard[same] === played[at + same]) ++same;
check(same >= 12000, `${same} of ${heard.length} samples heard follow the records in order`);

// Save GIF of a play with sound says the sound is not in the GIF.
const once = await openPage(browser, server.url('zantor.html?file=SOUND.FLC&args=/N=1'));
await once.mouse.click(3, 3);
await waitState(once, 'ended', 60000);
await once.waitForFunction(() => !document.getElementById('save-gif').disabled, { timeout: 10000 });
await once.click('#save-gif');
await once.waitForFunction(() => /Saved .*\.gif/.test(document.getElementById('status').textContent), { timeout: 20000 });
const status = await once.evaluate(() => document.getElementById('status').textContent);
check(/the sound is left out/.test(status), `Save GIF says "${status}"`);

await finish(browser, server);
