// <zantor-player src="FILE" args="/N=1" controls>: the player as an element,
// with one script tag on any page of the same site:
//
//   <script type="module" src="zantor-player.js"></script>
//   <zantor-player src="demo.flc" args="/N=1" controls></zantor-player>
//
// src is a file beside the page (the same site), args the player's
// arguments, controls shows the transport bar, scale a fixed scale (1:
// native size); without a scale the picture fills the element's width.
// Events: ready (the core can play), play ({file}), frame ({frame}: how
// many frames the play has shown), ended ({exitCode}), error ({message}).
// One player a page: the core is loaded once.
//
// The page zantor.html is such an element around its own stage and bar;
// on another page the element builds the player's elements from
// zantor.html into its shadow root.
import { placeIn } from './status.js';

let taken = false;

class ZantorPlayer extends HTMLElement {
  async connectedCallback() {
    if (taken) return;
    taken = true;
    if (this.querySelector('#stage')) {
      // The page's own: its address holds the settings.
      placeIn({ element: this });
    } else {
      const root = this.attachShadow({ mode: 'open' });
      const html = await (await fetch(new URL('zantor.html', import.meta.url))).text();
      const doc = new DOMParser().parseFromString(html, 'text/html');
      const inner = doc.querySelector('zantor-player');
      const player = doc.createElement('div');
      player.id = 'player';
      player.append(...inner.childNodes);
      inner.replaceWith(player);
      for (const s of doc.body.querySelectorAll('script')) s.remove();
      const style = document.createElement('link');
      style.rel = 'stylesheet';
      style.href = new URL('page.css', import.meta.url).href;
      const wrap = document.createElement('div');
      wrap.id = 'wrap';
      wrap.append(...doc.body.childNodes);
      root.append(style, wrap);
      const params = new URLSearchParams({ embed: '1', controls: this.hasAttribute('controls') ? '1' : '0' });
      for (const [attr, name] of [['src', 'file'], ['args', 'args'], ['scale', 'scale']]) {
        if (this.hasAttribute(attr)) params.set(name, this.getAttribute(attr));
      }
      if (!this.hasAttribute('tabindex')) this.tabIndex = 0;
      placeIn({ root, host: this, element: this, classes: wrap, params, guest: true });
    }
    await import('./page.js');
  }
}

customElements.define('zantor-player', ZantorPlayer);
