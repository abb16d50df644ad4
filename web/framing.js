// The framing: where the picture's anchor is and its zoom, moved by the
// gestures and keys, with the window's undo and redo. Every zoom the page
// uses is the core's (fill, fit, the keys' steps, the wheel, the bounds).
import { core } from './binding.js';
import { changed } from './drawing.js';
import { $, centreX, centreY, one, screenW, stage, view } from './state.js';

// The core works the framing out and the view takes it back.
function byCore(move) {
  core._tc_set_framing(view.anchorX, view.anchorY, view.zoom, view.bright ? 1 : 0);
  move();
  view.anchorX = core._tc_framing(0);
  view.anchorY = core._tc_framing(1);
  view.zoom = core._tc_framing(2);
}

// As in the window: a picture larger than the window opens at fill, a PCX
// file at zoom 1, centred; Home goes back there.
export const goHome = () => byCore(() => core._tc_home(view.homeFills ? 1 : 0));
export const fit = () => byCore(() => core._tc_fit());
export const fill = () => byCore(() => core._tc_fill());
// The anchor that frames what draws the eye, at the zoom now (the window's S).
export const frameSubject = () => byCore(() => core._tc_subject());
// Page Up (1) or Page Down (-1).
export const zoomKey = (direction) => byCore(() => core._tc_zoom_key(direction));

export function centre() {
  view.anchorX = Math.floor(view.picture.width / 2);
  view.anchorY = Math.floor(view.picture.height / 2);
}

export const framingNow = () => ({ x: view.anchorX, y: view.anchorY, zoom: view.zoom, bright: view.bright });

// The framing now becomes a step to undo, unless it is the last one.
export function remember() {
  const now = framingNow(), last = view.history[view.history.length - 1];
  if (!last || last.x !== now.x || last.y !== now.y || last.zoom !== now.zoom || last.bright !== now.bright) {
    view.history.push(now);
    view.future = [];
  }
}
export function restore(f) {
  Object.assign(view, { anchorX: f.x, anchorY: f.y, zoom: f.zoom, bright: f.bright });
  $('bright-surround').checked = f.bright;
  changed();
}
export function undo() {
  if (view.history.length === 0) return;
  view.future.push(framingNow());
  restore(view.history.pop());
}
export function redo() {
  if (view.future.length === 0) return;
  view.history.push(framingNow());
  restore(view.future.pop());
}

// Anchors take 32 bits, as --at does.
export const clampAnchor = (v) => Math.max(-2147483648, Math.min(2147483647, Math.round(v)));
const zoomBounds = () => [core._tc_zoom_bound(-1), core._tc_zoom_bound(1)];

// Screen pixels (of the 320 x 200 screen) per CSS pixel of the stage.
const screenPerCss = () => screenW / stage.getBoundingClientRect().width;

// Moves the picture by dx, dy CSS pixels of the stage from `start`.
export function dragBy(start, dx, dy) {
  const s = screenPerCss() * one / view.zoom;
  view.anchorX = clampAnchor(start.x - dx * s);
  view.anchorY = clampAnchor(start.y - dy * s);
}

// A new zoom about a point of the stage (CSS pixels from its top left): the
// picture point under it stays under it.
export function zoomAbout(base, zoom, px, py) {
  const [low, high] = zoomBounds();
  zoom = Math.max(low, Math.min(high, zoom));
  const k = screenPerCss();
  const sx = px * k - centreX, sy = py * k - centreY;
  const pictureX = base.x + sx * one / base.zoom, pictureY = base.y + sy * one / base.zoom;
  view.zoom = zoom;
  view.anchorX = clampAnchor(pictureX - sx * one / zoom);
  view.anchorY = clampAnchor(pictureY - sy * one / zoom);
}
