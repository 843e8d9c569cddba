// The stage: the picture on the canvas, scaled to the space the page
// leaves it, drawn once an animation frame; the text screen; full screen.
import { $, embedded, params, where, zantor } from './status.js';

const canvas = $('screen');
const ctx = canvas.getContext('2d');
const textPanel = $('text');
export const stage = $('stage');
const fixedScale = Math.max(0, parseInt(params.get('scale') || '0', 10) || 0);

let picture = null;          // {w, h} of the picture on the canvas
export const hasPicture = () => !!picture;

// --- the text screen -------------------------------------------------------------
// The program writes code page 437 text.
const CP437_HIGH =
  'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀' +
  'αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ ';

let textHiddenByUser = false;

function showTextBox(on) {
  $('textbox').hidden = !on;
  $('text-toggle').setAttribute('aria-pressed', on ? 'true' : 'false');
  layout();
}

export function addText(bytes) {
  let s = textPanel.textContent;
  for (const b of bytes) {
    if (b === 13 || b === 7) continue;
    if (b === 8) s = s.slice(0, -1);
    else if (b >= 128) s += CP437_HIGH[b - 128];
    else s += String.fromCharCode(b);
  }
  textPanel.textContent = s;
  if (s.trim()) {
    $('text-toggle').hidden = false;
    if (!textHiddenByUser && $('textbox').hidden) showTextBox(true);
  }
  textPanel.scrollTop = textPanel.scrollHeight;
}

export function clearText() {
  textPanel.textContent = '';
  $('text-toggle').hidden = true;
  if (!$('textbox').hidden) showTextBox(false);
}

// The last line the player wrote (its message at an error), or ''.
export function lastTextLine() {
  const lines = textPanel.textContent.trim().split('\n').filter((l) => l.trim());
  return lines.length ? lines[lines.length - 1].trim() : '';
}

$('text-toggle').addEventListener('click', () => {
  textHiddenByUser = !$('textbox').hidden;
  showTextBox($('textbox').hidden);
});

// --- the picture ------------------------------------------------------------------
// 320x200 and 640x400 fill a 4:3 screen: their pixels are 6/5 as tall as wide.
function pixelAspect(w, h) {
  return (w === 320 && h === 200) || (w === 640 && h === 400) ? 6 / 5 : 1;
}

const narrow = () => window.matchMedia('(max-width: 899px)').matches;

// The largest whole-number scale that fits the stage, centred; shrunk to
// fit (same shape) when even 1:1 does not.  On a narrow screen the picture
// fills the width and the stage is as tall as the picture.  A fixed scale
// of 1 is the native size, without the aspect stretch.
export function layout() {
  const w = picture ? picture.w : 320, h = picture ? picture.h : 200;
  const a = pixelAspect(w, h);
  const full = !!document.fullscreenElement;
  // On a narrow screen, and in a <zantor-player>, the picture fills the
  // width and the stage is as tall as the picture.
  if ((where.guest || (narrow() && !embedded())) && !full) {
    $('facts').style.width = '';
    const cw = stage.clientWidth;
    const ch = Math.round(cw * h * a / w);
    stage.style.height = ch + 'px';
    place(cw, ch, cw);
    return;
  }
  stage.style.height = '';
  fitFacts(w, h, a);
  const areaW = stage.clientWidth, areaH = stage.clientHeight;
  let cw, ch;
  if (fixedScale === 1) {
    cw = w; ch = h;
  } else if (fixedScale > 1) {
    cw = w * fixedScale; ch = Math.round(h * fixedScale * a);
  } else {
    const k = scaleIn(w, h, a, areaW, areaH);
    cw = w * k; ch = Math.round(h * k * a);
    if (cw > areaW || ch > areaH) {
      const f = Math.min(areaW / cw, areaH / ch);
      cw = Math.max(1, Math.round(cw * f)); ch = Math.max(1, Math.round(ch * f));
    }
  }
  place(cw, ch, areaW, areaH);
}

// The largest whole-number scale of a w x h picture in areaW x areaH.
function scaleIn(w, h, a, areaW, areaH) {
  let k = 1;
  while (w * (k + 1) <= areaW && Math.round(h * (k + 1) * a) <= areaH) ++k;
  return k;
}

// The column beside the picture (the text screen and the facts) is 240 px
// wide, or down to 150 px when that gives the picture a larger whole-number
// scale; with the text screen in it, it takes the width the picture at that
// scale leaves (the transport bar keeps 680 px), and with the text screen
// alone (no picture yet) up to 660 px.
const FACTS_WIDE = 240, FACTS_NARROW = 150;
function fitFacts(w, h, a) {
  const facts = $('facts');
  if (embedded() || document.fullscreenElement) {
    facts.style.width = '';
    return;
  }
  const total = $('main').clientWidth, areaH = stage.clientHeight;
  const k = scaleIn(w, h, a, total - FACTS_WIDE, areaH), k2 = scaleIn(w, h, a, total - FACTS_NARROW, areaH);
  let width = k2 > k ? Math.max(FACTS_NARROW, total - w * k2) : FACTS_WIDE;
  const textOnly = canvas.style.display === 'none';
  if (!$('textbox').hidden && textOnly) width = Math.max(FACTS_WIDE, Math.min(total - 680, 660));  // the text screen alone
  else if (fixedScale) width = FACTS_WIDE;
  else if (!$('textbox').hidden) width = Math.max(width, Math.min(total - w * Math.max(k, k2), 720, total - 680));
  facts.style.width = width + 'px';
}

function place(cw, ch, areaW, areaH = ch) {
  canvas.classList.toggle('shrunk', !!picture && cw < picture.w);
  canvas.style.width = cw + 'px';
  canvas.style.height = ch + 'px';
  const atCorner = embedded() && !where.guest && !document.fullscreenElement;
  canvas.style.left = (atCorner ? 0 : Math.max(0, Math.floor((areaW - cw) / 2))) + 'px';
  canvas.style.top = (atCorner ? 0 : Math.max(0, Math.floor((areaH - ch) / 2))) + 'px';
}
new ResizeObserver(() => layout()).observe(stage);
window.addEventListener('resize', layout);
document.addEventListener('fullscreenchange', layout);

// The newest frame waits here and is drawn at the next animation frame: when
// the player shows frames faster than the screen refreshes, the ones in
// between are never drawn.
const frameImage = { data: null, w: 0, h: 0, dirty: false };
let drawScheduled = false;

function drawNewest() {
  drawScheduled = false;
  if (!frameImage.dirty) return;
  frameImage.dirty = false;
  if (canvas.width !== frameImage.w || canvas.height !== frameImage.h) {
    canvas.width = frameImage.w;
    canvas.height = frameImage.h;
  }
  ctx.putImageData(frameImage.data, 0, 0);
  ++zantor.drawn;
}

// Drawn now, not at the next animation frame (before saving or reading
// the canvas).
export function drawNow() {
  if (frameImage.dirty) drawNewest();
}

// The canvas goes when the player leaves graphics for text; at the end of
// a play the last frame stays.
export function screen(on) {
  if (on) canvas.style.display = 'block';
  else if (!zantor.frames.length) canvas.style.display = 'none';
  layout();
}

// No picture until the play shows one.
export function hideCanvas() {
  canvas.style.display = 'none';
}

// A frame the player shows (RGBA bytes, w x h): kept as the newest, drawn
// at the next animation frame.  Returns it as an ImageData (overwritten by
// the next frame).
export function present(w, h, bytes) {
  if (!frameImage.data || frameImage.w !== w || frameImage.h !== h) {
    frameImage.data = new ImageData(w, h);
    frameImage.w = w;
    frameImage.h = h;
  }
  frameImage.data.data.set(bytes);
  frameImage.dirty = true;
  if (!picture || picture.w !== w || picture.h !== h) {
    picture = { w, h };
    canvas.width = w;
    canvas.height = h;
    layout();
  }
  if (canvas.style.display === 'none') {
    canvas.style.display = 'block';
    layout();
  }
  if (!drawScheduled) {
    drawScheduled = true;
    requestAnimationFrame(drawNewest);
  }
  return frameImage.data;
}

// The canvas as a PNG (the frame on the screen).
export function canvasPng(then) {
  drawNow();
  canvas.toBlob(then, 'image/png');
}

// Full screen holds the stage and the transport bar over its foot; the bar
// hides after 2 s without a pointer move or a key, and comes back on either.
const player = $('player');
export const fullScreen = () => where.root.fullscreenElement === player;

export function toggleFullScreen() {
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  else player.requestFullscreen().catch(() => {});
}

let idleTimer = 0;
export function wakeBar() {
  player.classList.remove('idle');
  clearTimeout(idleTimer);
  if (fullScreen()) idleTimer = setTimeout(() => player.classList.add('idle'), 2000);
}
document.addEventListener('fullscreenchange', wakeBar);
player.addEventListener('pointermove', wakeBar);
player.addEventListener('pointerdown', wakeBar);
