// Drawing: the picture in colour behind the window, the 128 x 64 window as
// the calculator shows it (the core's levels in the look chosen), and the
// options that repeat the framing. Changes are drawn once a frame.
import { core, heap, text, variableName } from './binding.js';
import { $, centreX, centreY, one, screenH, screenW, stage, view, windowLeft, windowTop } from './state.js';

const windowCanvas = $('window');
const windowContext = windowCanvas.getContext('2d');
const windowImage = windowContext.createImageData(128, 64);

let drawPending = false;
export function changed() {
  if (!drawPending) {
    drawPending = true;
    requestAnimationFrame(() => {
      drawPending = false;
      draw();
    });
  }
}

// A word the shell reads back as it is.
const shellWord = (s) => (/^[A-Za-z0-9_./-]+$/.test(s) ? s : `'${s.replaceAll("'", "'\\''")}'`);

export function draw() {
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
  const name = variableName(view.picture.name);
  $('repeat').textContent = repeat;
  $('command').textContent = `tintcrop --keys enter ${repeat} ${shellWord(view.picture.name)} ${name}.85S ${name}`;
  stage.dataset.ready = '1';
}
