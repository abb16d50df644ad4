// What the page's modules share: the elements, the window's geometry on the
// screen the desktop version draws, and the one record of the picture open
// and its framing.
export const $ = (id) => document.getElementById(id);
export const stage = $('stage');

// The window's geometry on the 320 x 200 screen the desktop version draws:
// the stage shows that screen, the window in its middle.
export const screenW = 320, screenH = 200, windowLeft = 97, windowTop = 69;
export const centreX = windowLeft + 64, centreY = windowTop + 32;
// Zooms are 16.16 fixed point, as the core counts them.
export const one = 0x10000;

export const view = {
  picture: null, // {name, width, height, bitmap, file}
  anchorX: 0, anchorY: 0, zoom: one, bright: false,
  lcdLook: true,
  homeFills: false,
  history: [], future: [],
  files: [], // the files opened together
};

export function setStatus(message, error = false) {
  const line = $('status');
  line.textContent = message;
  line.classList.toggle('error', error);
}
