// The window's keys on the page: held framing keys act once a frame, as in
// the window (a tap shorter than a frame still acts once); the others act
// on the press. A control keeps its own keys.
import { core } from './binding.js';
import { capture } from './downloads.js';
import { changed } from './drawing.js';
import { centre, clampAnchor, fill, fit, frameSubject, goHome, redo, remember, undo, zoomKey } from './framing.js';
import { controlsToSettings, settingsToControls } from './settings.js';
import { $, view } from './state.js';

const held = new Map(); // key -> {shift, alt, acted}
const framingKeys = new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'PageUp', 'PageDown']);

function inControl(e) {
  const t = e.target;
  return t instanceof HTMLInputElement || t instanceof HTMLSelectElement || t instanceof HTMLTextAreaElement;
}

function pressed(e) {
  // A control keeps its own keys, and a button its Enter (which clicks it).
  if (inControl(e) && e.key !== 'Enter') return;
  if (e.target instanceof HTMLButtonElement && (e.key === 'Enter' || e.key === ' ')) return;
  if (!view.picture) return;
  if (framingKeys.has(e.key)) {
    e.preventDefault();
    if (!held.has(e.key)) {
      if (held.size === 0) remember();
      held.set(e.key, { shift: e.shiftKey, alt: e.altKey, acted: false });
    }
    return;
  }
  if (e.repeat) return;
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  let handled = true;
  if ((e.ctrlKey || e.metaKey) && key === 'z') e.shiftKey ? redo() : undo();
  else if (e.ctrlKey || e.metaKey) handled = false;
  else if (key === 'Backspace') undo();
  else if (key === 'Enter') capture();
  else if (key === 'Home') { remember(); goHome(); changed(); }
  else if (e.code === 'Numpad5') { remember(); centre(); changed(); }
  else if (key === 'f') {
    remember();
    if (e.shiftKey) fill();
    else fit();
    changed();
  } else if (key === 's') {
    remember();
    frameSubject();
    changed();
  } else if (key === 'b') {
    remember();
    view.bright = !view.bright;
    $('bright-surround').checked = view.bright;
    changed();
  } else if (key === 'l') { view.lcdLook = !view.lcdLook; $('classic-look').checked = !view.lcdLook; changed(); }
  else if ('[]-=9078dta'.includes(key) && key.length === 1) {
    // The key changes the settings; the controls show them and keep them
    // for the next picture.
    if (core._tc_setting_key(key.charCodeAt(0))) {
      settingsToControls();
      controlsToSettings();
    }
    changed();
  } else handled = false;
  if (handled) e.preventDefault();
}

// One frame of a held key.
function act(key, h) {
  if (!view.picture) return;
  h.acted = true;
  const step = h.alt ? 1 : h.shift ? 25 : 5;
  if (key === 'ArrowLeft') view.anchorX = clampAnchor(view.anchorX + step);
  else if (key === 'ArrowRight') view.anchorX = clampAnchor(view.anchorX - step);
  else if (key === 'ArrowUp') view.anchorY = clampAnchor(view.anchorY + step);
  else if (key === 'ArrowDown') view.anchorY = clampAnchor(view.anchorY - step);
  else if (key === 'PageUp') zoomKey(1);
  else if (key === 'PageDown') zoomKey(-1);
  changed();
}

export function watchKeys() {
  document.addEventListener('keydown', pressed);
  document.addEventListener('keyup', (e) => {
    const h = held.get(e.key);
    if (!h) return;
    if (!h.acted) act(e.key, h);
    held.delete(e.key);
  });
  window.addEventListener('blur', () => held.clear());
  (function frame() {
    for (const [key, h] of held) act(key, h);
    requestAnimationFrame(frame);
  })();
}
