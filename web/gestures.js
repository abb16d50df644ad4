// The stage's gestures: one pointer (mouse, touch, pen) drags, two pinch
// about their middle, and the wheel zooms about the pointer in the window's
// notches; each gesture is one step to undo.
import { core } from './binding.js';
import { changed } from './drawing.js';
import { dragBy, framingNow, remember, zoomAbout } from './framing.js';
import { stage, view } from './state.js';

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

function endPointer(e) {
  if (!pointers.delete(e.pointerId)) return;
  startGesture();
}

export function watchGestures() {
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
  stage.addEventListener('pointerup', endPointer);
  stage.addEventListener('pointercancel', endPointer);

  // Notches as the window counts them; one turn (notches without a pause)
  // is one step to undo.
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
}
