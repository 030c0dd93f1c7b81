// Pictures that are not yet the bitmap bmptable reads: decoded by the
// browser through WebCodecs' ImageDecoder (every value as stored: no
// premultiplied alpha, no colour conversion, never through a canvas), then
// prepared by the preparation core with the live controls' options.
import { saveFile } from './downloads.js';
import { fileType, limits } from './facts.js';
import { fileTypeOf, prepareBitmap } from './prepare-program.js';

const element = (id) => document.getElementById(id);
// The largest picture taken, as bmptable-prepare takes it, checked before
// its pixels are copied out.
const { maxSide, maxPixels } = limits;
const numberFormat = new Intl.NumberFormat('en');

// The MIME type of each file type the browser decodes for the page.
const mimeTypes = new Map([
  [fileType.png, 'image/png'],
  [fileType.jpeg, 'image/jpeg'],
  [fileType.gif, 'image/gif'],
  [fileType.bmp, 'image/bmp'],
]);

// What a file's first bytes say it is, by bmptable-prepare's own test: its
// MIME type when the browser can decode it, or a name for what it is; null
// when they say nothing.
async function sniff(bytes) {
  const { type, what } = await fileTypeOf(bytes);
  if (type === fileType.unknown) return null;
  return { type: mimeTypes.get(type) ?? null, what };
}

// The picture as it is shown: the frame's pixels turned clockwise by
// rotation degrees, then mirrored left to right when flip is set, as the
// browser does for a JPEG's EXIF orientation; cannot fail.
function upright(picture, rotation, flip) {
  if (rotation === 0 && !flip) return picture;
  const { width: w, height: h } = picture;
  const turned = rotation === 90 || rotation === 270;
  const width = turned ? h : w;
  const height = turned ? w : h;
  const from = new Uint32Array(picture.rgba.buffer);
  const rgba = new Uint8Array(width * height * 4);
  const to = new Uint32Array(rgba.buffer);
  for (let row = 0; row < height; ++row) {
    for (let column = 0; column < width; ++column) {
      const x = flip ? width - 1 - column : column;
      let at;
      if (rotation === 90) at = (h - 1 - x) * w + row;
      else if (rotation === 180) at = (h - 1 - row) * w + (w - 1 - x);
      else if (rotation === 270) at = x * w + (w - 1 - row);
      else at = row * w + x;
      to[row * width + column] = from[at];
    }
  }
  return { width, height, rgba };
}

const saveAs = 'Open it in a picture editor and save it as PNG (or export it as a 256 × 256, 1-bit BMP), then open that here.';

// The picture's first frame, { width, height, rgba } with straight alpha,
// rows from the top; or { failure } saying what the file is and what to do.
async function decodePicture(bytes, fileName, givenType) {
  const sniffed = await sniff(bytes);
  const type = sniffed ? sniffed.type : (givenType?.startsWith('image/') ? givenType : null);
  if (!type) {
    return { failure: `"${fileName}" is ${sniffed?.what ?? 'not a picture the page knows (it is no PNG, JPEG, GIF or BMP)'}: the page takes PNG, JPEG, GIF and BMP pictures. ${saveAs}` };
  }
  if (typeof ImageDecoder === 'undefined' || !(await ImageDecoder.isTypeSupported(type))) {
    return { failure: `This browser cannot decode ${type} pictures for the page (it has no WebCodecs ImageDecoder for them). Use a current Chromium, Chrome or Edge, or prepare the picture with bmptable-prepare on the command line.` };
  }
  let decoder;
  try {
    decoder = new ImageDecoder({ data: bytes, type, premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
    const { image } = await decoder.decode({ frameIndex: 0 });
    try {
      const { x, y, width, height } = image.visibleRect;
      if (width > maxSide || height > maxSide || width * height > maxPixels) {
        return { failure: `"${fileName}" is ${width} × ${height} pixels, larger than the page takes (${maxSide} a side and ${maxPixels / 2 ** 20} M pixels in all). Make it smaller in a picture editor, then open it again.` };
      }
      const rgba = new Uint8Array(width * height * 4);
      await image.copyTo(rgba, { format: 'RGBA', rect: { x, y, width, height } });
      return upright({ width, height, rgba }, image.rotation ?? 0, image.flip ?? false);
    } finally {
      image.close();
    }
  } catch (error) {
    return { failure: `"${fileName}" looks like ${sniffed?.what ?? type}, but the browser could not decode it (${error.message ?? error}): it is likely damaged or cut short. ${saveAs}` };
  } finally {
    decoder?.close();
  }
}

// The options of the live controls; cannot fail.
function currentOptions() {
  const number = (id) => Math.max(0, Math.min(255, Number(element(id).value) | 0));
  return {
    threshold: Number(element('threshold').value),
    invert: element('invert').checked,
    background: element('background').value,
    dither: element('dither').value,
    rotate: Number(element('rotate').value),
    flip: element('flip').value,
    // Fit and a stretch scale in two ways: the stretch wins.
    fit: element('fit').checked && element('stretch').value === '',
    stretch: element('stretch').value,
    trim: element('trim').checked,
    opaque: element('opaque').checked,
    placement: element('placement').value,
    x: number('at-x'),
    y: number('at-y'),
  };
}

// The file name of the prepared bitmap; cannot fail.
export const preparedName = (item) => `${item.base}.BMP`;

// Decodes item's bytes, when not done before, and prepares them with the
// controls' options into item.prepared and item.prepareReport; gives null,
// or why the picture cannot be prepared. Rejects when the preparation core
// cannot be loaded.
export async function startPreparing(item, givenType) {
  if (!item.picture) {
    const decoded = await decodePicture(item.bytes, item.fileName, givenType);
    if (decoded.failure) return decoded.failure;
    item.picture = decoded;
  }
  item.options = currentOptions();
  const made = await prepareBitmap(item.picture, item.options);
  if (made.failure) return `"${item.fileName}" cannot be prepared: ${made.failure}. Change the options and try again.`;
  item.prepared = made.bitmap;
  item.prepareReport = made.report;
  return null;
}

// The report of a preparation in a few sentences, with a warning when the
// result is likely not what the user wants; cannot fail.
function describe(item) {
  const r = item.prepareReport;
  const o = item.options;
  const across = o.rotate === 90 || o.rotate === 270;
  const turnedWidth = across ? r.sourceHeight : r.sourceWidth;
  const turnedHeight = across ? r.sourceWidth : r.sourceHeight;
  const turns = [
    o.rotate ? `rotated ${o.rotate}° clockwise` : '',
    { h: 'flipped left to right', v: 'flipped top to bottom', hv: 'flipped left to right and top to bottom' }[o.flip] ?? '',
  ].filter(Boolean).join(', ');
  let scaled = r.width === turnedWidth && r.height === turnedHeight ? 'unscaled' : `scaled to ${r.width} × ${r.height}`;
  if (o.stretch) scaled = `stretched ${turnedWidth} × ${turnedHeight} to ${r.width} × ${r.height}`;
  const ditherNames = { 'floyd-steinberg': 'Floyd–Steinberg', atkinson: 'Atkinson', bayer: 'the 8 × 8 Bayer matrix' };
  const parts = [
    `Read a ${r.sourceWidth} × ${r.sourceHeight} picture, ${turns ? `${turns}, ` : ''}${scaled}, placed at ${r.x}, ${r.y}${r.clipped ? ' (the part outside the square was dropped)' : ''}.`,
    `Ink: pixels darker than ${o.threshold} %${o.invert ? ', inverted (light pixels are the ink)' : ''}${o.background === 'black' ? ', transparent pixels on black' : ''}${ditherNames[o.dither] ? `, dithered by ${ditherNames[o.dither]}` : ''}: ${numberFormat.format(r.ink)} pixels, the entries bmptable will write.`,
  ];
  if (r.mostlyInk) parts.push('Warning: ink covers more than half the square. The drawing may be light on dark: try Invert.');
  if (r.noInk) parts.push('Warning: there is no ink at all. Try a higher threshold, or Invert.');
  if (r.thinLinesLost) parts.push('Warning: thin lines were lost in scaling down. Try Dither or another threshold.');
  return parts.join(' ');
}

// Shows the preparation of item and its controls; cannot fail.
export function showPrepared(item) {
  element('picture-name').textContent = item.fileName;
  element('prepare-report').textContent = describe(item);
  element('download-bitmap').textContent = `Download ${preparedName(item)}`;
  element('prepare').hidden = false;
}

// Wires up the live controls: a change prepares the shown picture again
// and hands it to rerun, one run at a time through enqueue; cannot fail.
export function setUpPrepareView(current, rerun, enqueue, say) {
  const controls = element('prepare-controls');
  let waiting = false;
  const again = () => {
    element('threshold-value').textContent = `${element('threshold').value} %`;
    const atPlace = element('placement').value === 'at';
    element('at-x').disabled = !atPlace;
    element('at-y').disabled = !atPlace;
    element('fit').disabled = element('stretch').value !== '';
    const item = current();
    if (item?.kind !== 'picture' || waiting) return;
    // Changes made while a run waits go into that run: a slider dragged
    // makes a run at a time, not one for each step.
    waiting = true;
    enqueue(async () => {
      waiting = false;
      const problem = await startPreparing(item);
      if (problem) say(problem);
      else await rerun(item);
    });
  };
  controls.addEventListener('input', again);
  controls.addEventListener('submit', (event) => event.preventDefault());
  element('download-bitmap').addEventListener('click', () => {
    const item = current();
    if (item?.prepared) saveFile(preparedName(item), item.prepared);
  });
}
