// The page: opens pictures (the browser's decoders, libheif for HEIC and
// AVIF, the core's reader for PCX), frames them as the window does (drag,
// pinch, wheel, the window's keys), shows the 128 x 64 window live and
// saves the .85S. Everything that decides a byte of the file is the core's
// (core.wasm); this script only moves the framing and draws.
import createCore from './core.js';

const $ = (id) => document.getElementById(id);
const stage = $('stage');
const windowCanvas = $('window');
const statusLine = $('status');

// --- The core -------------------------------------------------------------

const core = await createCore();
const heap = () => core.HEAPU8;
const text = (ptr) => core.UTF8ToString(ptr);
function withBytes(bytes, f) {
  const ptr = core._malloc(bytes.length || 1);
  heap().set(bytes, ptr);
  try {
    return f(ptr);
  } finally {
    core._free(ptr);
  }
}
function withString(s, f) {
  const n = core.lengthBytesUTF8(s) + 1;
  const ptr = core._malloc(n);
  core.stringToUTF8(s, ptr, n);
  try {
    return f(ptr);
  } finally {
    core._free(ptr);
  }
}

// --- State ------------------------------------------------------------------

// The window's geometry on the 320 x 200 screen the desktop version draws:
// the stage shows that screen, the window in its middle.
const screenW = 320, screenH = 200, windowLeft = 97, windowTop = 69;
const centreX = windowLeft + 64, centreY = windowTop + 32;
const one = 0x10000;

const view = {
  picture: null, // {name, width, height, bitmap, file}
  anchorX: 0, anchorY: 0, zoom: one, bright: false,
  lcdLook: true,
  history: [], future: [],
  files: [], // the files opened together
};

function setStatus(message, error = false) {
  statusLine.textContent = message;
  statusLine.classList.toggle('error', error);
}

// --- Opening pictures ----------------------------------------------------------

const heifFormats = new Set(['HEIC', 'AVIF']);
let heifModule = null;

// libheif is loaded the first time a HEIC or AVIF picture needs it.
async function heif() {
  if (!heifModule) {
    await new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = 'libheif/libheif.js';
      script.onload = resolve;
      script.onerror = () => reject(new Error('libheif could not be loaded'));
      document.head.append(script);
    });
    // Its loader fetches the wasm synchronously, which browsers refuse: it is
    // handed over instead.
    const wasm = await fetch('libheif/libheif.wasm');
    if (!wasm.ok) throw new Error('libheif could not be loaded');
    heifModule = await globalThis.libheif({ wasmBinary: new Uint8Array(await wasm.arrayBuffer()) });
  }
  return heifModule;
}

async function decodeHeif(bytes) {
  const lib = await heif();
  const decoder = new lib.HeifDecoder();
  const images = decoder.decode(bytes);
  if (!images || images.length === 0) throw new Error('libheif found no picture in it');
  const image = images.find((i) => i.is_primary()) || images[0];
  const width = image.get_width(), height = image.get_height();
  const checked = core._tc_rgba_picture(width, height);
  if (!checked) throw new Error(text(core._tc_text()));
  const data = await new Promise((resolve, reject) => {
    image.display({ data: new Uint8ClampedArray(width * height * 4), width, height }, (d) =>
      d ? resolve(d.data) : reject(new Error('libheif could not decode it')));
  });
  for (const i of images) i.free();
  return { width, height, rgba: data };
}

async function decodeBrowser(file) {
  let bitmap;
  try {
    // The file's own pixels, upright: no colour profile applied, as the
    // command line applies none.
    bitmap = await createImageBitmap(file, {
      imageOrientation: 'from-image', premultiplyAlpha: 'none', colorSpaceConversion: 'none',
    });
  } catch (e) {
    throw new Error('the browser could not decode it');
  }
  const { width, height } = bitmap;
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext('2d', { willReadFrequently: true });
  context.drawImage(bitmap, 0, 0);
  bitmap.close();
  return { width, height, rgba: context.getImageData(0, 0, width, height).data };
}

// Opens the file in the core; returns what the page needs to draw it, or
// throws with the reason.
async function openInCore(file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  const format = withBytes(bytes.subarray(0, 64), (p) => text(core._tc_format(p, Math.min(64, bytes.length))));
  if (format === '' || format === 'PCX') {
    const status = withBytes(bytes, (p) => core._tc_pcx_picture(p, bytes.length));
    if (status !== 0) throw new Error(text(core._tc_text()));
    const width = core._tc_picture_size(0), height = core._tc_picture_size(1);
    const at = core._tc_pcx_rgba();
    return { width, height, pixels: heap().slice(at, at + width * height * 4), pcx: true };
  }
  if (format === 'TIFF') throw new Error('a TIFF picture: browsers do not decode it; save it as PNG');
  const decoded = heifFormats.has(format) ? await decodeHeif(bytes) : await decodeBrowser(file);
  const ptr = core._tc_rgba_picture(decoded.width, decoded.height);
  if (!ptr) throw new Error(text(core._tc_text()));
  heap().set(decoded.rgba, ptr);
  core._tc_rgba_written();
  return { width: decoded.width, height: decoded.height, pixels: decoded.rgba };
}

async function openPicture(file) {
  setStatus(`Opening ${file.name}…`);
  const began = performance.now();
  let opened;
  try {
    opened = await openInCore(file);
    const image = new ImageData(new Uint8ClampedArray(opened.pixels.buffer, opened.pixels.byteOffset,
      opened.width * opened.height * 4), opened.width, opened.height);
    if (view.picture?.bitmap) view.picture.bitmap.close();
    stage.dataset.openMs = (performance.now() - began).toFixed(0);
    view.picture = { name: file.name, width: opened.width, height: opened.height,
                     bitmap: await createImageBitmap(image), file };
  } catch (e) {
    view.picture = null;
    $('capture').disabled = true;
    setStatus(`${file.name}: ${e?.message ?? e}`, true);
    draw();
    return false;
  }
  // As in the window: a picture larger than the window opens at fill, a PCX
  // file at zoom 1, centred; Home goes back there.
  view.history = [];
  view.future = [];
  view.homeFills = !opened.pcx && (opened.width > 128 || opened.height > 64);
  goHome();
  $('capture').disabled = false;
  setStatus(`${file.name}: ${view.picture.width} x ${view.picture.height}. Drag, pinch or wheel to frame it; Enter or Capture saves it.`);
  changed();
  return true;
}

async function openFiles(files) {
  files = [...files].filter((f) => f && f.size !== undefined);
  if (files.length === 0) return;
  view.files = files;
  $('capture-all').hidden = files.length < 2;
  await openPicture(files[0]);
}

// --- Framing ----------------------------------------------------------------------

function goHome() {
  view.zoom = view.homeFills ? core._tc_fill_zoom() : one;
  centre();
}

function centre() {
  view.anchorX = Math.floor(view.picture.width / 2);
  view.anchorY = Math.floor(view.picture.height / 2);
}

const framingNow = () => ({ x: view.anchorX, y: view.anchorY, zoom: view.zoom, bright: view.bright });
function remember() {
  const now = framingNow(), last = view.history[view.history.length - 1];
  if (!last || last.x !== now.x || last.y !== now.y || last.zoom !== now.zoom || last.bright !== now.bright) {
    view.history.push(now);
    view.future = [];
  }
}
function restore(f) {
  Object.assign(view, { anchorX: f.x, anchorY: f.y, zoom: f.zoom, bright: f.bright });
  $('bright-surround').checked = f.bright;
  changed();
}
function undo() {
  if (view.history.length === 0) return;
  view.future.push(framingNow());
  restore(view.history.pop());
}
function redo() {
  if (view.future.length === 0) return;
  view.history.push(framingNow());
  restore(view.future.pop());
}

const clampAnchor = (v) => Math.max(-2147483648, Math.min(2147483647, Math.round(v)));
const zoomBounds = () => [core._tc_zoom_bound(-1), core._tc_zoom_bound(1)];

// Screen pixels (of the 320 x 200 screen) per CSS pixel of the stage.
const screenPerCss = () => screenW / stage.getBoundingClientRect().width;

// Moves the picture by dx, dy CSS pixels of the stage.
function dragBy(start, dx, dy) {
  const s = screenPerCss() * one / view.zoom;
  view.anchorX = clampAnchor(start.x - dx * s);
  view.anchorY = clampAnchor(start.y - dy * s);
}

// A new zoom about a point of the stage (CSS pixels from its top left): the
// picture point under it stays under it.
function zoomAbout(base, zoom, px, py) {
  const [low, high] = zoomBounds();
  zoom = Math.max(low, Math.min(high, zoom));
  const k = screenPerCss();
  const sx = px * k - centreX, sy = py * k - centreY;
  const pictureX = base.x + sx * one / base.zoom, pictureY = base.y + sy * one / base.zoom;
  view.zoom = zoom;
  view.anchorX = clampAnchor(pictureX - sx * one / zoom);
  view.anchorY = clampAnchor(pictureY - sy * one / zoom);
}

// Pointers: one drags, two pinch about their middle.
const pointers = new Map();
let gesture = null;
function startGesture() {
  const points = [...pointers.values()];
  const base = framingNow();
  if (points.length === 1) gesture = { kind: 'drag', base, x: points[0].x, y: points[0].y };
  else if (points.length >= 2) {
    const [a, b] = points;
    gesture = { kind: 'pinch', base, distance: Math.hypot(a.x - b.x, a.y - b.y) || 1,
                x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 };
  } else gesture = null;
}
function stagePoint(e) {
  const r = stage.getBoundingClientRect();
  return { x: e.clientX - r.left, y: e.clientY - r.top };
}
stage.addEventListener('pointerdown', (e) => {
  if (!view.picture) return;
  stage.setPointerCapture(e.pointerId);
  stage.focus();
  if (pointers.size === 0) remember();
  pointers.set(e.pointerId, stagePoint(e));
  startGesture();
  e.preventDefault();
});
stage.addEventListener('pointermove', (e) => {
  if (!pointers.has(e.pointerId) || !gesture) return;
  pointers.set(e.pointerId, stagePoint(e));
  const points = [...pointers.values()];
  if (gesture.kind === 'drag') dragBy(gesture.base, points[0].x - gesture.x, points[0].y - gesture.y);
  else if (points.length >= 2) {
    const [a, b] = points;
    const scale = Math.hypot(a.x - b.x, a.y - b.y) / gesture.distance;
    const mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
    // Zoom about the fingers' first middle, then follow the middle as a drag.
    zoomAbout(gesture.base, Math.round(gesture.base.zoom * scale), gesture.x, gesture.y);
    dragBy(framingNow(), mx - gesture.x, my - gesture.y);
  }
  changed();
});
function endPointer(e) {
  if (!pointers.delete(e.pointerId)) return;
  startGesture();
}
stage.addEventListener('pointerup', endPointer);
stage.addEventListener('pointercancel', endPointer);

// The wheel: notches as the window counts them, about the pointer; one turn
// (notches without a pause) is one step to undo.
let wheel = null;
stage.addEventListener('wheel', (e) => {
  if (!view.picture) return;
  e.preventDefault();
  const perNotch = e.deltaMode === 1 ? 3 : e.deltaMode === 2 ? 1 : 100;
  const p = stagePoint(e);
  if (!wheel || performance.now() - wheel.time > 400 || wheel.px !== p.x || wheel.py !== p.y) {
    remember();
    wheel = { base: framingNow(), delta: 0, px: p.x, py: p.y };
  }
  wheel.time = performance.now();
  wheel.delta -= e.deltaY / perNotch;
  const notches = Math.trunc(wheel.delta);
  zoomAbout(wheel.base, core._tc_wheel_zoom(wheel.base.zoom, notches), p.x, p.y);
  changed();
}, { passive: false });

// Keys: held ones act once a frame, as in the window; a tap shorter than a
// frame still acts once.
const held = new Map(); // key -> {shift, alt, acted}
const framingKeys = new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'PageUp', 'PageDown']);
function inControl(e) {
  const t = e.target;
  return t instanceof HTMLInputElement || t instanceof HTMLSelectElement || t instanceof HTMLTextAreaElement;
}
document.addEventListener('keydown', (e) => {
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
    view.zoom = e.shiftKey ? core._tc_fill_zoom() : core._tc_fit_zoom();
    centre();
    changed();
  } else if (key === 'b') { remember(); view.bright = !view.bright; $('bright-surround').checked = view.bright; changed(); }
  else if (key === 'l') { view.lcdLook = !view.lcdLook; $('classic-look').checked = !view.lcdLook; changed(); }
  else if ('[]-=9078dta'.includes(key) && key.length === 1) {
    if (core._tc_setting_key(key.charCodeAt(0))) settingsToControls();
    changed();
  } else handled = false;
  if (handled) e.preventDefault();
});
document.addEventListener('keyup', (e) => {
  const h = held.get(e.key);
  if (!h) return;
  if (!h.acted) act(e.key, h);
  held.delete(e.key);
});
window.addEventListener('blur', () => held.clear());

// One frame of a held key.
function act(key, h) {
  if (!view.picture) return;
  h.acted = true;
  const step = h.alt ? 1 : h.shift ? 25 : 5;
  if (key === 'ArrowLeft') view.anchorX = clampAnchor(view.anchorX + step);
  else if (key === 'ArrowRight') view.anchorX = clampAnchor(view.anchorX - step);
  else if (key === 'ArrowUp') view.anchorY = clampAnchor(view.anchorY + step);
  else if (key === 'ArrowDown') view.anchorY = clampAnchor(view.anchorY - step);
  else if (key === 'PageUp') view.zoom = core._tc_zoom_step(view.zoom, 1);
  else if (key === 'PageDown') view.zoom = core._tc_zoom_step(view.zoom, -1);
  changed();
}
function tick() {
  for (const [key, h] of held) act(key, h);
}
(function frame() {
  tick();
  requestAnimationFrame(frame);
})();

// --- Settings -------------------------------------------------------------------

const ranges = ['brightness', 'contrast', 'gamma', 'lcd-gamma'];
function controlsToSettings() {
  const options = [`--tone ${$('tone').value}`];
  if ($('dither').value) options.push(`--dither ${$('dither').value}`);
  for (const id of ranges) options.push(`--${id} ${$(id).value}`);
  if ($('auto-levels').checked) options.push('--auto-levels');
  if (withString(options.join(' '), (p) => core._tc_set_options(p)) !== 0) setStatus(text(core._tc_text()), true);
  settingsToControls();
  changed();
}
const ditherNames = ['none', 'floyd-steinberg', 'atkinson', 'bayer'];
function settingsToControls() {
  const value = [core._tc_setting(0), core._tc_setting(1) / 100, core._tc_setting(2) / 100];
  $('brightness').value = value[0];
  $('contrast').value = value[1];
  $('gamma').value = value[2];
  $('lcd-gamma').value = core._tc_setting(5) / 100;
  $('tone').value = core._tc_setting(4) ? 'lcd' : 'classic';
  const dither = ditherNames[core._tc_setting(3)];
  const own = $('tone').value === 'lcd' ? 'floyd-steinberg' : 'none';
  if ($('dither').value !== '' || dither !== own) $('dither').value = dither;
  $('auto-levels').checked = core._tc_setting(6) === 1;
  for (const id of ranges) document.querySelector(`output[for="${id}"]`).textContent = $(id).value;
}
for (const id of ['tone', 'dither', ...ranges, 'auto-levels'])
  $(id).addEventListener('input', controlsToSettings);
$('bright-surround').addEventListener('change', () => { remember(); view.bright = $('bright-surround').checked; changed(); });
$('classic-look').addEventListener('change', () => { view.lcdLook = !$('classic-look').checked; changed(); });

// --- Drawing ----------------------------------------------------------------------

let drawPending = false;
function changed() {
  if (!drawPending) {
    drawPending = true;
    requestAnimationFrame(() => {
      drawPending = false;
      draw();
    });
  }
}

const windowContext = windowCanvas.getContext('2d');
const windowImage = windowContext.createImageData(128, 64);

function draw() {
  const ratio = window.devicePixelRatio || 1;
  const r = stage.getBoundingClientRect();
  const w = Math.max(1, Math.round(r.width * ratio)), h = Math.max(1, Math.round(r.height * ratio));
  if (stage.width !== w || stage.height !== h) Object.assign(stage, { width: w, height: h });
  const c = stage.getContext('2d');
  c.setTransform(w / screenW, 0, 0, h / screenH, 0, 0);
  c.fillStyle = '#222';
  c.fillRect(0, 0, screenW, screenH);
  if (!view.picture) return;
  core._tc_set_framing(view.anchorX, view.anchorY, view.zoom, view.bright ? 1 : 0);
  // The picture, in colour, its anchor on the window's centre point.
  const z = view.zoom / one;
  c.imageSmoothingEnabled = z < 1;
  c.drawImage(view.picture.bitmap, centreX - view.anchorX * z, centreY - view.anchorY * z,
              view.picture.width * z, view.picture.height * z);
  // The window itself as the calculator shows it, inside its two frames.
  const began = performance.now();
  const at = core._tc_levels();
  // How long the capture of this frame took, for the benchmark.
  stage.dataset.captureMs = (performance.now() - began).toFixed(2);
  const lookAt = core._tc_look(view.lcdLook ? 1 : 0);
  const look = heap().slice(lookAt, lookAt + 32);
  const lv = heap().subarray(at, at + 128 * 64);
  const px = windowImage.data;
  for (let i = 0; i < 128 * 64; i++) {
    const k = lv[i] * 4;
    px[4 * i] = look[k];
    px[4 * i + 1] = look[k + 1];
    px[4 * i + 2] = look[k + 2];
    px[4 * i + 3] = 255;
  }
  windowContext.putImageData(windowImage, 0, 0);
  c.imageSmoothingEnabled = false;
  c.drawImage(windowCanvas, windowLeft, windowTop);
  c.strokeStyle = '#fff';
  c.lineWidth = 1;
  c.strokeRect(windowLeft - 0.5, windowTop - 0.5, 129, 65);
  c.strokeStyle = '#000';
  c.strokeRect(windowLeft - 1.5, windowTop - 1.5, 131, 67);
  const repeat = text(core._tc_repeat());
  $('repeat').textContent = repeat;
  $('command').textContent = `tintcrop --keys enter ${repeat} ${shellWord(view.picture.name)} ${variableName(view.picture.name)}.85S ${variableName(view.picture.name)}`;
  stage.dataset.ready = '1';
}

// A word the shell reads back as it is.
const shellWord = (s) => (/^[A-Za-z0-9_./-]+$/.test(s) ? s : `'${s.replaceAll("'", "'\\''")}'`);

// --- Capture -------------------------------------------------------------------------

function namesFor(fileNames) {
  return withString(fileNames.join('\n'), (p) => text(core._tc_names(p))).split('\n').slice(0, fileNames.length);
}
const variableName = (fileName) => namesFor([fileName])[0];

function download(name, bytes, repeat) {
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  const a = document.createElement('a');
  a.href = url;
  a.download = `${name}.85S`;
  a.textContent = `${name}.85S`;
  const item = document.createElement('li');
  item.append(a, ` ${repeat}`);
  $('downloads').append(item);
  a.click();
}

function encodeWindow(name) {
  return withString(name, (p) => {
    const size = core._tc_encode(p);
    const at = core._tc_file_bytes();
    return heap().slice(at, at + size);
  });
}

function capture() {
  if (!view.picture) return;
  core._tc_set_framing(view.anchorX, view.anchorY, view.zoom, view.bright ? 1 : 0);
  const name = variableName(view.picture.name);
  const repeat = text(core._tc_repeat());
  download(name, encodeWindow(name), repeat);
  $('repeat').textContent = repeat;
  setStatus(`Wrote ${name}.85S: variable ${name}; to repeat: ${repeat}`);
}

// Every picture opened together at fill, centred, with the settings in
// force, named as a batch names them.
async function captureAll() {
  const files = view.files;
  const names = namesFor(files.map((f) => f.name));
  const shown = view.picture?.file;
  let written = 0;
  const failed = [];
  for (let i = 0; i < files.length; i++) {
    setStatus(`Converting ${files[i].name} (${i + 1} of ${files.length})…`);
    try {
      const opened = await openInCore(files[i]);
      core._tc_set_framing(Math.floor(opened.width / 2), Math.floor(opened.height / 2), core._tc_fill_zoom(), 0);
      download(names[i], encodeWindow(names[i]), text(core._tc_repeat()));
      written++;
    } catch (e) {
      failed.push(`${files[i].name}: ${e.message}`);
    }
  }
  if (shown) {
    const keep = framingNow();
    await openPicture(shown);
    restore(keep);
  }
  setStatus(`${written} written, ${failed.length} failed${failed.length ? ': ' + failed.join('; ') : ''}`,
            failed.length > 0);
}

$('capture').addEventListener('click', capture);
$('capture-all').addEventListener('click', captureAll);

// --- Files in: picker, drop, paste --------------------------------------------------

$('picture').addEventListener('change', (e) => openFiles(e.target.files));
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

// --- Offline -----------------------------------------------------------------------------

if ('serviceWorker' in navigator && location.protocol !== 'file:')
  navigator.serviceWorker.register('sw.js').catch(() => {});

settingsToControls();
draw();
document.documentElement.dataset.ready = '1';
