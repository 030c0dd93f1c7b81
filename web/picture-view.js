// The 256 x 256 pictures of the page, drawn at up to twice their size with
// labelled axes: the bitmap as bmptable reads it, and a table drawn back
// from its entries. Pointing at a pixel, or moving over it with the arrow
// keys, reads it out.
import { pixelByteCount, pixelsFrom, side } from './bitmap-header.js';

const lastRow = side - 1;
const axisStep = 32;

let palette = null;
// The colours of the legend, set once in page.css, as canvas pixels in the
// platform's byte order, read the first time; NaNs make black for a
// property that is not #rrggbb.
export function colours() {
  if (palette) return palette;
  const style = getComputedStyle(document.documentElement);
  const little = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
  const pixel = (name) => {
    const hex = style.getPropertyValue(`--${name}`).trim();
    const [red, green, blue] = [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16));
    return little ? ((255 << 24) | (blue << 16) | (green << 8) | red) >>> 0 : ((red << 24) | (green << 16) | (blue << 8) | 255) >>> 0;
  };
  palette = {
    selected: pixel('selected'),
    background: pixel('background'),
    unreadSelected: pixel('unread-selected'),
    unreadBackground: pixel('unread-background'),
    missing: pixel('missing'),
  };
  return palette;
}

const drawn = new WeakMap();
// The drawing context of a 256 x 256 canvas and the pixels drawn on it,
// made once for each canvas; cannot fail.
function canvasPixels(canvas) {
  let made = drawn.get(canvas);
  if (!made) {
    // Drawn by the processor: a picture this small is put faster there than
    // handed to the graphics card each time.
    const context = canvas.getContext('2d', { willReadFrequently: true });
    const image = context.createImageData(side, side);
    made = { context, image, pixels: new Uint32Array(image.data.buffer) };
    drawn.set(canvas, made);
  }
  return made;
}

// Draws the 256 x 256 pixels of bitmap as bmptable reads them, canvas row =
// row label; gives the number of selected pixels (stored bit 0, read).
// Cannot fail: bytes past the end of the file are drawn as missing.
export function drawBitmap(canvas, bitmap, pixelsRead) {
  const { selected, background, unreadSelected, unreadBackground, missing } = colours();
  const zero = pixelsRead ? selected : unreadSelected;
  const one = pixelsRead ? background : unreadBackground;
  const { context, image, pixels } = canvasPixels(canvas);
  const available = Math.max(0, Math.min(bitmap.length - pixelsFrom, pixelByteCount));
  pixels.fill(missing);
  let zeros = 0;
  for (let byte = 0; byte < available; ++byte) {
    const value = bitmap[pixelsFrom + byte];
    // Stored row r is the row labelled 255 - r, drawn at canvas row 255 - r.
    const at = (lastRow - (byte >> 5)) * side + ((byte & 31) << 3);
    for (let bit = 0; bit < 8; ++bit) {
      if ((value & (0x80 >> bit)) === 0) {
        pixels[at + bit] = zero;
        ++zeros;
      } else pixels[at + bit] = one;
    }
  }
  context.putImageData(image, 0, 0);
  return pixelsRead ? zeros : 0;
}

// Draws the entries of a table as selected pixels on the background; cannot
// fail.
export function drawEntries(canvas, entries) {
  const { selected, background } = colours();
  const { context, image, pixels } = canvasPixels(canvas);
  pixels.fill(background);
  for (const { x, y } of entries) pixels[y * side + x] = selected;
  context.putImageData(image, 0, 0);
}

// Labels the columns and rows of the figure every 32 and at 255; cannot fail.
function drawAxes(figure) {
  const labels = [];
  for (let at = 0; at < side; at += axisStep) labels.push(at);
  labels.push(lastRow);
  for (const [axis, edge] of [['axis-x', 'left'], ['axis-y', 'top']]) {
    const holder = figure.querySelector(`.${axis}`);
    for (const at of labels) {
      const label = document.createElement('span');
      label.textContent = at;
      label.style[edge] = `${((at + 0.5) / side) * 100}%`;
      holder.append(label);
    }
  }
}

const arrowSteps = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };

// Wires up the figure: axes, and the readout of the pixel pointed at or
// moved to with the arrow keys (eight pixels with Shift), by describe(x, y)
// written into readout. Gives refresh(), which reads the ringed pixel out
// again after a new drawing. Cannot fail.
export function setUpFigure(figure, readout, describe) {
  drawAxes(figure);
  const canvas = figure.querySelector('canvas');
  const ring = figure.querySelector('.pixel-cursor');
  const cursor = { x: 0, y: 0 };
  const show = (x, y) => {
    cursor.x = x;
    cursor.y = y;
    readout.textContent = describe(x, y);
    // The canvas's border is 1 pixel wide.
    const scale = canvas.clientWidth / side;
    ring.style.left = `${1 + x * scale}px`;
    ring.style.top = `${1 + y * scale}px`;
    ring.hidden = false;
  };
  const clamp = (value) => Math.min(lastRow, Math.max(0, value));
  canvas.addEventListener('mousemove', (event) => {
    const scale = side / canvas.clientWidth;
    show(clamp(Math.floor(event.offsetX * scale)), clamp(Math.floor(event.offsetY * scale)));
  });
  canvas.addEventListener('keydown', (event) => {
    const step = arrowSteps[event.key];
    if (!step) return;
    event.preventDefault();
    const stride = event.shiftKey ? 8 : 1;
    show(clamp(cursor.x + step[0] * stride), clamp(cursor.y + step[1] * stride));
  });
  canvas.addEventListener('focus', () => show(cursor.x, cursor.y));
  return () => {
    if (!ring.hidden) show(cursor.x, cursor.y);
  };
}
