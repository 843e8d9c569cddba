// The settings of the emulated PC and the player, as the player and the PC
// take them.
import { stage } from './stage.js';
import { $ } from './status.js';

// The card names the core emulates, for the choice.
let cards = [];
export function setCards(names) {
  cards = names;
  for (const c of cards) $('card').add(new Option(c, c));
}
export const cardNames = () => cards;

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
for (const id of ['vram', 'passes', 'pace', 'card']) $(id).addEventListener('change', readSettings);
