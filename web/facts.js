// The file's facts beside the picture: the player's own reading of the
// file (zantor --info --json).
import { inPageWords } from './settings.js';
import { $ } from './status.js';

function cardsFor(f) {
  return f.cards.length ? f.cards.join(', ') : 'none of the emulated cards';
}

// The facts of the file chosen ({name, shownName, bytes, facts}), or none.
export function showFacts(chosen) {
  const dl = $('facts-list');
  dl.textContent = '';
  const add = (k, v) => {
    const dt = document.createElement('dt'), dd = document.createElement('dd');
    dt.textContent = k;
    dd.textContent = v;
    dl.append(dt, dd);
  };
  if (!chosen) return;
  add('Name', chosen.shownName + (chosen.shownName !== chosen.name ? ' (C:\\' + chosen.name + ')' : ''));
  add('Size', chosen.bytes.length.toLocaleString('en') + ' bytes');
  add('Link', chosen.url ? 'the page\'s address shares the file and the settings'
    : 'the page\'s address keeps the settings; a file of your own cannot be shared');
  const f = chosen.facts;
  if (!f) {
    add('Kind', 'not an FLI, FLC or FLH file');
    return;
  }
  add('Kind', f.kind + (f.depth ? ', ' + f.depth + '-bit' : ''));
  add('Width × height', f.width + ' × ' + f.height);
  if (f.frames === 0) add('Frames', f.perPass + ' (the header says 0: its frame records are the pass)');
  else add('Frames', f.frames + (f.records !== f.frames && f.records !== f.frames + 1 ? ' (' + f.records + ' records)' : ''));
  const ms = (x) => (Math.round(x * 10) / 10).toLocaleString('en');
  add('Speed', ms(f.speedMs) + ' ms a frame' + (f.kind === 'FLI' ? ' (' + f.speedRaw + '/70 s)' : '') +
    (f.dosMs !== undefined && Math.abs(f.dosMs - f.speedMs) >= 0.5
      ? '; ' + ms(f.dosMs) + ' ms as the DOS program reads it' : ''));
  add('Ring frame', f.ring ? 'yes' : 'no');
  add('Cards that show it', cardsFor(f));
  if (f.oddities.length) add('Odd', f.oddities.map((o) => o.text).join(' '));
}

// The facts of `zantor --info --json` (the player's own reading: its record
// walk and its mode tables) in the shape showFacts reads.
export function fromInfo(j) {
  const f = j && j.files && j.files[0];
  if (!f || !f.animation) return null;
  const sp = f.speed || {};
  const card = (c) => c.card + (c.needs ? ' (with ' + inPageWords(c.needs) + ')' : '');
  return {
    kind: f.kind, width: f.width, height: f.height, depth: f.depth,
    frames: f.frames.header, records: f.frames.records, perPass: f.frames.per_pass,
    speedMs: sp.frame_ms, speedRaw: sp.field, dosMs: sp.dos_frame_ms,
    ring: f.ring_frame,
    oddities: f.oddities || [],
    cards: (f.cards || []).filter((c) => c.shows).map(card),
  };
}
