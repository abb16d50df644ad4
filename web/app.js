// The page: opens pictures, frames them as the window does (drag, pinch,
// wheel, the window's keys), shows the 128 x 64 window live and saves the
// .85S. Everything that decides a byte of the file is the core's
// (core.wasm, binding.js); the other modules only move the framing and draw:
//   state.js     the elements, the window's geometry, the picture's record
//   pictures.js  opening pictures (browser, libheif, the core's PCX reader)
//   framing.js   the framing, its zooms and its undo
//   gestures.js  drag, pinch and wheel on the stage
//   keys.js      the window's keys
//   settings.js  the tone and dither controls
//   drawing.js   the stage, the window and the repeat options
//   downloads.js the .85S downloads and "Convert all at fill"
// This one takes files in (picker, drop, paste) and starts the rest.
import { captureAll, capture } from './downloads.js';
import { changed, draw } from './drawing.js';
import { watchGestures } from './gestures.js';
import { watchKeys } from './keys.js';
import { frameSubject, remember } from './framing.js';
import { openFiles } from './pictures.js';
import { settingsToControls, watchControls } from './settings.js';
import { $, stage } from './state.js';

watchGestures();
watchKeys();
watchControls();
$('capture').addEventListener('click', capture);
$('subject').addEventListener('click', () => {
  remember();
  frameSubject();
  changed();
});
$('capture-all').addEventListener('click', captureAll);

$('picture').addEventListener('change', (e) => {
  openFiles(e.target.files);
  // Emptied, so that choosing the same file again opens it again (Firefox
  // also keeps the choice over a reload).
  e.target.value = '';
});
document.addEventListener('dragover', (e) => { e.preventDefault(); document.body.classList.add('dropping'); });
document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
document.addEventListener('drop', (e) => {
  e.preventDefault();
  document.body.classList.remove('dropping');
  openFiles(e.dataTransfer.files);
});
document.addEventListener('paste', (e) => {
  const files = [...(e.clipboardData?.files || [])];
  if (files.length) {
    e.preventDefault();
    openFiles(files);
  }
});
new ResizeObserver(changed).observe(stage);

// Offline: the service worker keeps every file of the page.
if ('serviceWorker' in navigator && location.protocol !== 'file:')
  navigator.serviceWorker.register('sw.js').catch(() => {});

settingsToControls();
draw();
document.documentElement.dataset.ready = '1';
