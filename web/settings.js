// The settings of the emulated PC and the player, as the player and the PC
// take them; kept in the browser (localStorage) across visits, and taken
// from a link for the play it asks for.
import { stage } from './stage.js';
import { $, where } from './status.js';

// Each setting's field and its name in a link and in the store.
const FIELDS = [
  ['card', 'card'], ['hicolor', 'hicolor'], ['vram', 'vram'], ['passes', 'passes'], ['pace', 'pace'],
  ['mode', 'mode'], ['debug', 'debug'], ['more', 'args'],
];
const STORE = 'zantor.settings';
const valueOf = (id) => ($(id).type === 'checkbox' ? ($(id).checked ? '1' : '') : $(id).value.trim());
function setValue(id, v) {
  if ($(id).type === 'checkbox') $(id).checked = v === '1';
  else $(id).value = v;
}
let defaults = {};
let beforeLink = null;   // the values a link's settings replaced, by field
let onChange = () => {};

// The card names the core emulates, for the choice; then the settings kept
// from the last visit.
let cards = [];
export function setCards(names) {
  cards = names;
  for (const c of cards) $('card').add(new Option(c, c));
  for (const [id] of FIELDS) defaults[id] = valueOf(id);
  let kept = {};
  try {
    // A <zantor-player> has its own attributes, not the page's settings.
    if (!where.guest) kept = JSON.parse(localStorage.getItem(STORE) || '{}') || {};
  } catch { /* none kept */ }
  for (const [id, name] of FIELDS) {
    if (typeof kept[name] === 'string' && (id !== 'card' || cards.includes(kept[name]))) setValue(id, kept[name]);
  }
}
export const cardNames = () => cards;

// The settings that differ from the defaults, by their link names.
export function changedSettings() {
  const out = {};
  for (const [id, name] of FIELDS) if (valueOf(id) !== defaults[id]) out[name] = valueOf(id);
  return out;
}

// Called with nothing whenever the user changes a setting.
export function whenChanged(f) {
  onChange = f;
}

function keep() {
  beforeLink = null;
  try {
    if (!where.guest) localStorage.setItem(STORE, JSON.stringify(changedSettings()));
  } catch { /* the browser keeps nothing */ }
  onChange();
}

export function resetSettings() {
  for (const [id] of FIELDS) setValue(id, defaults[id]);
  try {
    localStorage.removeItem(STORE);
  } catch { /* nothing kept */ }
  readSettings();
  onChange();
}

// The settings a link names (URLSearchParams), put in the fields for the
// play it asks for; a value that cannot be had is left out, and said.
// Returns what was wrong.
export function takeLink(params) {
  const problems = [];
  beforeLink = {};
  for (const [id, name] of FIELDS) {
    if (!params.has(name)) continue;
    let v = params.get(name).trim();
    if (id === 'more') v = v.split(/\s+/).filter(Boolean).join(' ');
    if ($(id).type === 'checkbox') v = v === '1' ? '1' : '';
    if (id === 'card' && !cards.includes(v)) {
      problems.push('No card is called "' + v + '"; the cards are: ' + cards.join(', '));
      continue;
    }
    beforeLink[id] = valueOf(id);
    setValue(id, v);
    const s = readSettings();
    if ($(id).classList.contains('bad')) {
      problems.push(s.error);
      setValue(id, beforeLink[id]);
      delete beforeLink[id];
      readSettings();
    }
  }
  return problems;
}

// The play a link asked for is over: when it failed, the link's settings
// are not carried into the next play.
export function dropLink(failed) {
  const was = beforeLink;
  beforeLink = null;
  if (!was || !failed) return;
  for (const [id, v] of Object.entries(was)) setValue(id, v);
  readSettings();
  onChange();
}

// A line of the player's or the launcher's in the page's words: the
// command line's options become the settings that give them.
export function inPageWords(line) {
  return line
    .replace(/\/c\/([^\s/]+)/g, 'C:\\$1')
    .replace(/--hicolor-dac/g, 'the HiColor DAC (Settings)')
    .replace(/--card=([\w-]+)/g, 'the card $1 (Settings)')
    .replace(/--vram=(\d+)/g, '$1 KB of video memory (Settings)');
}

const VRAM_MIN = 64, VRAM_MAX = 16384;

// The settings as the player and the PC take them, or an error message
// saying which values are good.
export function readSettings() {
  const errors = [];
  for (const id of ['vram', 'passes', 'pace']) $(id).classList.remove('bad');
  const vramText = $('vram').value.trim();
  let vram = -1;
  if (vramText) {
    vram = /^\d+$/.test(vramText) ? parseInt(vramText, 10) : NaN;
    if (!(vram >= VRAM_MIN && vram <= VRAM_MAX)) {
      errors.push('Video memory "' + vramText + '" is not a number of KB from ' + VRAM_MIN + ' to ' + VRAM_MAX +
        ' (or empty for the card\'s usual amount)');
      $('vram').classList.add('bad');
    }
  }
  const passes = $('passes').value.trim();
  if (passes && !/^\d+$/.test(passes)) {
    errors.push('Passes "' + passes + '" is not a whole number (empty: until a key stops the play)');
    $('passes').classList.add('bad');
  }
  const pace = $('pace').value.trim();
  if (pace && !/^\d+$/.test(pace)) {
    errors.push('Pace "' + pace + '" is not a whole number (0 to 9, empty: the file\'s own)');
    $('pace').classList.add('bad');
  }
  const card = $('card').value;
  if (!cards.includes(card)) errors.push('No card is called "' + card + '"; the cards are: ' + cards.join(', '));
  const args = [];
  if (passes) args.push('/N=' + passes);
  if (pace) args.push('/SPEED=' + pace);
  const mode = $('mode').value.trim();
  if (mode) args.push('/MODE=' + mode);
  if ($('debug').checked) args.push('/DEBUG');
  args.push(...$('more').value.split(/\s+/).filter(Boolean));
  $('settings-error').textContent = errors.join('. ');
  return errors.length ? { error: errors.join('. ') } : { args, pc: { card, hicolor: $('hicolor').checked, vram } };
}

export function openSettings(on) {
  $('settings').hidden = !on;
  $('settings-button').setAttribute('aria-expanded', on ? 'true' : 'false');
  if (on) $('card').focus();
}
$('settings-button').addEventListener('click', () => openSettings($('settings').hidden));
export function closeSettings() {
  openSettings(false);
  stage.focus();
}
$('settings-close').addEventListener('click', closeSettings);
for (const [id] of FIELDS) {
  $(id).addEventListener('change', () => {
    readSettings();
    keep();
  });
}
$('settings-reset').addEventListener('click', resetSettings);
