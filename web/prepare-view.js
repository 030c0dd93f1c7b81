// Pictures that are not yet the bitmap bmptable reads: prepared by
// bmptable-prepare itself (prepare-program.js), run on the file's bytes with
// the words the live controls make, its own messages shown.
import { saveFile, zipOf } from './downloads.js';
import { runPrepare } from './prepare-program.js';
import { element, make } from './dom.js';
import { applySettings, changedSettings, readSettings } from './prepare-settings.js';

// The item whose settings the controls hold: the picture shown last.
let controlsOf = null;

// The program's own words before its messages, and before its warnings.
const said = 'bmptable-prepare: ';
const warned = `${said}warning: `;

// The command's words for the live controls, each control that is not at
// its default giving its option; cannot fail.
function commandWords() {
  const changed = (id) => {
    const control = element(id);
    return control.type === 'checkbox' ? control.checked : control.value !== (control.tagName === 'SELECT' ? [...control.options].find((o) => o.defaultSelected)?.value ?? control.options[0].value : control.defaultValue);
  };
  const value = (id) => element(id).value;
  const words = [];
  if (changed('threshold')) words.push(`--threshold=${value('threshold')}`);
  if (changed('invert')) words.push('--invert');
  if (changed('background')) words.push(`--background=${value('background')}`);
  if (changed('dither')) words.push(`--dither=${value('dither')}`);
  if (changed('rotate')) words.push(`--rotate=${value('rotate')}`);
  if (changed('flip')) words.push(`--flip=${value('flip')}`);
  // Fit and a stretch scale in two ways: the stretch wins, and the page
  // turns Fit off while one is chosen.
  const stretch = value('stretch');
  if (stretch) words.push({ both: '--stretch', width: '--stretch-width', height: '--stretch-height' }[stretch]);
  else if (changed('fit')) words.push('--fit');
  if (value('placement') === 'center') words.push('--center');
  if (value('placement') === 'at') {
    const place = (id) => Math.max(0, Math.min(255, Number(value(id)) | 0));
    words.push(`--at=${place('at-x')},${place('at-y')}`);
  }
  if (changed('trim')) words.push('--trim');
  if (changed('opaque')) words.push('--opaque');
  return words;
}

// The file name of the prepared bitmap; cannot fail.
export const preparedName = (item) => `${item.base}.BMP`;

// The name the program reads item's file by: its own, or, when that is
// the bitmap's to be written (a BMP that bmptable refused), the same in a
// folder of its own beside it, as one would keep the original on the
// command line; cannot fail.
function pictureName(item) {
  return item.fileName.toUpperCase() === preparedName(item).toUpperCase() ? `original/${item.fileName}` : item.fileName;
}

// The frame count the program reported in its line on what it read ("read
// anim.gif: GIF, 60 x 40, ..., frame 2 of 3"), 1 when it names none;
// cannot fail.
function framesOf(messages) {
  const read = messages.find((line) => line.startsWith(`${said}read `));
  return Number(read?.match(/, frame \d+ of (\d+)$/)?.[1] ?? 1);
}

// Runs bmptable-prepare on item's bytes with the controls' words into
// item.prepared and item.messages; gives null, or, when the program made
// no bitmap, its messages, which say why. Rejects when the program cannot
// be loaded.
export async function startPreparing(item) {
  // A picture prepared for the first time takes the settings of the one
  // before, and says so when they are not the defaults; the frame is the
  // first, another animation's frame meaning nothing for it.
  if (item.settings === null) {
    element('frame').value = '1';
    if (controlsOf !== null && controlsOf !== item && changedSettings().length > 0) item.carriedFrom = controlsOf.fileName;
  }
  item.settings = readSettings();
  const frame = Math.min(Math.max(1, Number(element('frame').value) | 0), item.frames ?? 1);
  item.words = [...commandWords(), ...(frame > 1 ? [`--frame=${frame}`] : [])];
  const run = await runPrepare(pictureName(item), item.bytes, item.words, item.base);
  const bitmap = run.files[preparedName(item)];
  item.messages = run.messages;
  if (run.status !== 0 || !bitmap) return run.messages.join('\n');
  item.frames = framesOf(run.messages);
  item.frame = frame;
  item.prepared = bitmap;
  return null;
}

// The bitmap of every frame of item's picture, as bmptable-prepare --frames
// writes them, each { name, bytes }, in their order; or the program's
// messages saying why it made none. Rejects when the program cannot be
// loaded.
async function everyFrame(item) {
  const words = [...item.words.filter((word) => !word.startsWith('--frame=')), '--frames'];
  const run = await runPrepare(pictureName(item), item.bytes, words, item.base);
  if (run.status !== 0) return run.messages.join('\n');
  return Object.entries(run.files).map(([name, bytes]) => ({ name, bytes }));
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
  // The program's messages as it wrote them; its warnings, each with the
  // command that mends it, apart.
  const lines = (chosen) => item.messages.filter(chosen).map((line) => make('p', '', line));
  element('prepare-report').replaceChildren(...lines((line) => !line.startsWith(warned)));
  element('prepare-advice').replaceChildren(...lines((line) => line.startsWith(warned)));
  const { frame, frames } = item;
  element('frame-control').hidden = frames <= 1;
  element('frame').disabled = frames <= 1;
  element('frame').max = String(frames);
  element('frame').value = String(frame);
  element('frame-count').textContent = `of ${frames}`;
  element('download-frames').hidden = frames <= 1;
  element('download-bitmap').textContent = `Download ${preparedName(item)}`;
  element('download-bitmap').disabled = !item.prepared;
  element('download-frames').disabled = !item.prepared;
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
      if (problem) {
        // Nothing to run bmptable on: the program's words say why.
        item.prepared = null;
        item.result = null;
        item.entries = null;
      }
      await rerun(item);
      if (problem) say(`bmptable-prepare made no bitmap of ${item.fileName} with these settings; it says why above.`);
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
