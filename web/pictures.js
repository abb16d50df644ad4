// Opening pictures: the browser's decoders (upright, no colour profile),
// libheif for HEIC and AVIF (loaded the first time one is opened) and the
// core's own reader for PCX. The core keeps the picture; the page keeps a
// bitmap of it to draw.
import { core, heap, text, withBytes } from './binding.js';
import { changed, draw } from './drawing.js';
import { goHome } from './framing.js';
import { settingsToControls } from './settings.js';
import { $, setStatus, stage, view } from './state.js';

const heifFormats = new Set(['HEIC', 'AVIF']);
let heifModule = null;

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
export async function openInCore(file) {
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
  core._tc_rgba_written(format === 'JPEG' ? 1 : 0);
  return { width: decoded.width, height: decoded.height, pixels: decoded.rgba };
}

// Opens the file as the picture on show, framed as the window opens it.
export async function openPicture(file) {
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
    $('capture').disabled = $('subject').disabled = true;
    setStatus(`${file.name}: ${e?.message ?? e}`, true);
    draw();
    return false;
  }
  view.history = [];
  view.future = [];
  view.homeFills = !opened.pcx && (opened.width > 128 || opened.height > 64);
  goHome();
  // The picture's own tone (and its dither) may differ from the last one's.
  settingsToControls();
  $('capture').disabled = $('subject').disabled = false;
  setStatus(`${file.name}: ${view.picture.width} x ${view.picture.height}. Drag, pinch or wheel to frame it; Enter or Capture saves it.`);
  changed();
  return true;
}

// Several files opened together: the first is shown, and all of them can
// be converted at once.
export async function openFiles(files) {
  files = [...files].filter((f) => f && f.size !== undefined);
  if (files.length === 0) return;
  view.files = files;
  $('capture-all').hidden = $('capture-all-choice').hidden = files.length < 2;
  await openPicture(files[0]);
}
