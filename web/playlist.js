// The playlist: the files opened or dropped together, beside the facts,
// with their sizes and a mark on those that failed; Previous and Next (P,
// N), Play all (each file once, then the next) and Loop list (after the
// last, the first again).
import { $ } from './status.js';

let items = [];      // {name, size, read, url, error}
let current = -1;
let open = () => {};  // plays items[i]: set by the page

export function whenOpened(f) {
  open = f;
}

// A new list (the files of one pick or drop, or one demo or link); its first
// file plays.
export function setList(list) {
  items = list.map((x) => ({ ...x, error: null }));
  current = -1;
  show();
  if (items.length) go(0);
}

export const size = () => items.length;
export const playAll = () => items.length > 1 && $('play-all').checked;

export function go(i) {
  if (i < 0 || i >= items.length) return false;
  current = i;
  show();
  open(items[i]);
  return true;
}

export function next() {
  if (!items.length) return false;
  if (current + 1 < items.length) return go(current + 1);
  return $('loop-list').checked ? go(0) : false;
}

export function previous() {
  if (!items.length) return false;
  if (current > 0) return go(current - 1);
  return $('loop-list').checked ? go(items.length - 1) : false;
}

// The play of the current file ended; error: why it failed, or null.
export function ended(error) {
  if (current < 0) return;
  items[current].error = error;
  show();
}

function kb(n) {
  return n < 10240 ? n.toLocaleString('en') + ' bytes' : Math.round(n / 1024).toLocaleString('en') + ' KB';
}

function show() {
  $('playlist').hidden = items.length < 2;
  const ol = $('list');
  ol.textContent = '';
  items.forEach((it, i) => {
    const li = document.createElement('li');
    const b = document.createElement('button');
    b.className = 'item';
    b.textContent = it.name;
    b.title = 'Play ' + it.name;
    b.addEventListener('click', () => go(i));
    if (i === current) li.setAttribute('aria-current', 'true');
    const sz = document.createElement('span');
    sz.className = 'size';
    sz.textContent = kb(it.size);
    li.append(b, ' ', sz);
    if (it.error) {
      const mark = document.createElement('span');
      mark.className = 'failed';
      mark.textContent = '✕';
      mark.title = it.error;
      mark.setAttribute('aria-label', 'failed: ' + it.error);
      li.append(' ', mark);
    }
    ol.append(li);
  });
}

$('next').addEventListener('click', next);
$('previous').addEventListener('click', previous);
