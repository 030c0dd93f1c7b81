// Pictures that are not yet the bitmap bmptable reads: decoded
// (decode-picture.js), then prepared by the preparation core with the live
// controls' options.
import { saveFile, zipOf } from './downloads.js';
import { decodePicture } from './decode-picture.js';
import { adviceFor, prepareBitmap } from './prepare-program.js';
import { element } from './dom.js';
import { applySettings, changedSettings, readSettings } from './prepare-settings.js';

const numberFormat = new Intl.NumberFormat('en');

// The item whose settings the controls hold: the picture shown last.
let controlsOf = null;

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
    // From 1, as the field shows it; startPreparing keeps it to the frames.
    frame: Math.max(1, Number(element('frame').value) | 0),
  };
}

// The file name of the prepared bitmap; cannot fail.
export const preparedName = (item) => `${item.base}.BMP`;

// The file name of frame (from 0) of count in the zip of every frame:
// BASE01.BMP and so on, as many digits as the count needs and at least two,
// as bmptable-prepare --frames names them; cannot fail.
const frameName = (item, frame, count) => `${item.base}${String(frame + 1).padStart(Math.max(2, String(count).length), '0')}.BMP`;

// Decodes item's bytes, when not done before, and prepares them with the
// controls' options into item.prepared and item.prepareReport; gives null,
// or why the picture cannot be prepared. Rejects when the preparation core
// cannot be loaded.
export async function startPreparing(item, givenType) {
  item.givenType ??= givenType;
  const options = currentOptions();
  const wanted = Math.min(options.frame, item.picture?.frames ?? options.frame) - 1;
  if (!item.picture || item.picture.frame !== wanted) {
    const decoded = await decodePicture({ name: item.fileName, bytes: item.bytes, type: item.givenType }, wanted);
    if (decoded.failure) return decoded.failure;
    item.picture = decoded;
  }
  // A picture prepared for the first time takes the settings of the one
  // before, and says so when they are not the defaults.
  if (item.settings === null && controlsOf !== null && controlsOf !== item && changedSettings().length > 0) item.carriedFrom = controlsOf.fileName;
  item.settings = readSettings();
  // The frame is named in the advice's commands only for an animation.
  item.options = { ...options, frame: item.picture.frames > 1 ? item.picture.frame + 1 : 0 };
  const made = await prepareBitmap(item.picture, item.options);
  if (made.failure) return `"${item.fileName}" cannot be prepared: ${made.failure}. Change the options and try again.`;
  item.prepared = made.bitmap;
  item.prepareReport = made.report;
  item.advice = await adviceFor(item.picture, item.options, item.fileName, item.base);
  return null;
}

// The bitmap of every frame of item's picture, prepared with its options,
// as { name, bytes } in their order; or why one cannot be made. Rejects when
// the preparation core cannot be loaded.
async function everyFrame(item) {
  const files = [];
  const count = item.picture.frames;
  for (let frame = 0; frame < count; ++frame) {
    const decoded = await decodePicture({ name: item.fileName, bytes: item.bytes, type: item.givenType }, frame);
    if (decoded.failure) return decoded.failure;
    const made = await prepareBitmap(decoded, item.options);
    if (made.failure) return `Frame ${frame + 1} of "${item.fileName}" cannot be prepared: ${made.failure}.`;
    files.push({ name: frameName(item, frame, count), bytes: made.bitmap });
  }
  return files;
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
    `Read a ${r.sourceWidth} × ${r.sourceHeight} picture${item.picture.frames > 1 ? ` (frame ${item.picture.frame + 1} of ${item.picture.frames})` : ''}, ${turns ? `${turns}, ` : ''}${scaled}, placed at ${r.x}, ${r.y}${r.clipped ? ' (the part outside the square was dropped)' : ''}.`,
    `Ink: pixels darker than ${o.threshold} %${o.invert ? ', inverted (light pixels are the ink)' : ''}${o.background === 'black' ? ', transparent pixels on black' : ''}${ditherNames[o.dither] ? `, dithered by ${ditherNames[o.dither]}` : ''}: ${numberFormat.format(r.ink)} pixels, the entries bmptable will write.`,
  ];
  if (r.noInk) parts.push(`Warning: there is no ink at all, so ${item.base}.C will hold an empty table, which does not compile.`);
  return parts.join(' ');
}

// Shows the preparation of item and its controls, set as they were for it;
// cannot fail.
export function showPrepared(item) {
  if (controlsOf !== item) {
    applySettings(item.settings);
    controlsOf = item;
    syncControls();
  }
  const carried = item.carriedFrom === null ? [] : changedSettings();
  element('prepare-carried').hidden = carried.length === 0;
  element('prepare-carried-text').textContent = `Carried from ${item.carriedFrom}, where they were set: ${carried.join(', ')}. `
    + 'This picture was prepared with them, not with the defaults.';
  element('picture-name').textContent = item.fileName;
  element('prepare-report').textContent = describe(item);
  // The advice bmptable-prepare gives, in its words, each tried before it is given.
  element('prepare-advice').replaceChildren(...item.advice.map((text) => {
    const line = document.createElement('p');
    line.textContent = `Warning: ${text}`;
    return line;
  }));
  const { frame, frames } = item.picture;
  element('frame-control').hidden = frames <= 1;
  element('frame').disabled = frames <= 1;
  element('frame').max = String(frames);
  element('frame').value = String(frame + 1);
  element('frame-count').textContent = `of ${frames}`;
  element('download-frames').hidden = frames <= 1;
  element('download-bitmap').textContent = `Download ${preparedName(item)}`;
  element('prepare').hidden = false;
}

// Shows the threshold's value and enables the controls that apply; cannot
// fail.
function syncControls() {
  element('threshold-value').textContent = `${element('threshold').value} %`;
  const atPlace = element('placement').value === 'at';
  element('at-x').disabled = !atPlace;
  element('at-y').disabled = !atPlace;
  element('fit').disabled = element('stretch').value !== '';
}

// Wires up the live controls: a change prepares the shown picture again
// and hands it to rerun, one run at a time through enqueue; cannot fail.
export function setUpPrepareView(current, rerun, enqueue, say) {
  const controls = element('prepare-controls');
  let waiting = false;
  const again = () => {
    syncControls();
    const item = current();
    if (item?.kind !== 'picture') return;
    // Set by hand for this picture, the settings are no longer carried.
    item.carriedFrom = null;
    if (waiting) return;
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
  element('prepare-reset').addEventListener('click', () => {
    applySettings(null);
    again();
  });
  controls.addEventListener('submit', (event) => event.preventDefault());
  element('download-bitmap').addEventListener('click', () => {
    const item = current();
    if (item?.prepared) saveFile(preparedName(item), item.prepared);
  });
  element('download-frames').addEventListener('click', () => {
    const item = current();
    if (!item?.prepared) return;
    enqueue(async () => {
      const files = await everyFrame(item);
      if (typeof files === 'string') say(files);
      else saveFile(`${item.base}-frames.zip`, zipOf(files), 'application/zip');
    });
  });
}
