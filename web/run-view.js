// Shows one run of bmptable on a bitmap: the base name, the console with
// each message explained, the exit status, the colour table, the pixels as
// bmptable reads them and the head of BASE.C.
import { hexColour, isLight, lightFirst, pixelByteCount, pixelsFrom, rowBytes, side, storedBit } from './bitmap-header.js';
import { tableName, compileReadyName } from './finish-program.js';
import { colourVerdict, compressedStop, explainLine, kindLabels, statusMeaning, whyNoTable } from './explanations.js';
import { colours, drawBitmap, setUpFigure } from './picture-view.js';
import { tableSummary, textLines } from './table-text.js';
import { element } from './dom.js';

const tableLinesShown = 12;
const coloursShown = 16;
const numberFormat = new Intl.NumberFormat('en');
const count = (value, one, many) => `${numberFormat.format(value)} ${value === 1 ? one : many}`;

// The base name as a shell takes it: quoted when it holds anything but
// letters, digits and . _ -; cannot fail.
export const shellWord = (base) => (/^[A-Za-z0-9._-]+$/.test(base) ? base : `'${base.replace(/'/g, "'\\''")}'`);

let shown = null; // { base, bitmap, pixelsRead }
let refreshReadout = () => {};

// The readout for pixel (x, y): where bmptable reads it and what it makes
// of it; empty before the first run.
function describePixel(x, y) {
  if (!shown) return '';
  const { base, bitmap, pixelsRead } = shown;
  const storedRow = side - 1 - y;
  const at = pixelsFrom + storedRow * rowBytes + (x >> 3);
  const where = `x ${x}, row ${y} (stored row ${storedRow}, byte ${at}, bit ${7 - (x & 7)})`;
  const bit = storedBit(bitmap, x, y);
  if (bit === null) return `${where}: past the end of the file.`;
  if (!pixelsRead) return `${where}: stored bit ${bit}, not read by this run.`;
  if (bit === 1) return `${where}: stored bit 1, not in ${base}.C.`;
  return `${where}: stored bit 0, the entry {${x},${y}} of ${base}.C.`;
}

// Wires up the picture's readout; cannot fail.
export function setUpRunView() {
  colours();
  refreshReadout = setUpFigure(element('run-figure'), element('pixel-readout'), describePixel);
}

// Lists the console lines, each message marked and explained with what to
// do; cannot fail.
function showConsole(lines, base, header) {
  const items = lines.map((line) => {
    const item = document.createElement('li');
    item.className = 'console-line';
    const text = document.createElement('code');
    text.className = 'text';
    text.lang = 'ja';
    text.textContent = line;
    item.append(text);
    const message = explainLine(line, base, header);
    if (message) {
      item.classList.add(message.kind);
      const explanation = document.createElement('span');
      explanation.className = 'explanation';
      const label = document.createElement('strong');
      label.textContent = `${kindLabels[message.kind]}: `;
      const todo = document.createElement('span');
      todo.className = 'todo';
      todo.textContent = message.todo;
      explanation.append(label, `${message.meaning} `, todo);
      item.append(explanation);
    }
    return item;
  });
  element('console-lines').replaceChildren(...items);
}

// Shows the colour table, index 0 first, and what it means for the table;
// cannot fail.
function showColours(header) {
  const items = header.colours.slice(0, coloursShown).map((colour, index) => {
    const item = document.createElement('li');
    const swatch = document.createElement('span');
    swatch.className = 'swatch';
    swatch.style.background = hexColour(colour);
    swatch.setAttribute('aria-hidden', 'true');
    item.append(swatch, `index ${index}: ${hexColour(colour)}, ${isLight(colour) ? 'light' : 'dark'}${index === 0 ? ' (its pixels are the table\'s entries)' : ''}`);
    return item;
  });
  if (header.colours.length > coloursShown) {
    const item = document.createElement('li');
    item.textContent = `and ${header.colours.length - coloursShown} more`;
    items.push(item);
  }
  element('colour-table').replaceChildren(...items);
  const verdict = colourVerdict(header);
  element('colour-verdict').textContent = verdict;
  element('colour-verdict').classList.toggle('light-first', lightFirst(header));
}

// Shows the picture of a run and its count of selected pixels beside the
// table's count of entries; cannot fail.
function showPicture(base, bitmap, lines, table, entries) {
  // A run that printed its report and was not stopped by it read pixels,
  // whether or not it left a table.
  const pixelsRead = (lines[0] ?? '').startsWith('FILE NAME') && !lines.includes(compressedStop);
  shown = { base, bitmap, pixelsRead };
  const selected = drawBitmap(element('picture'), bitmap, pixelsRead);
  const available = Math.max(0, Math.min(bitmap.length - pixelsFrom, pixelByteCount));
  let note;
  if (!pixelsRead) note = 'This run read no pixel: the grey pixels are the bytes it would have read.';
  else if (available < pixelByteCount) note = `The file holds ${available} of the ${pixelByteCount} pixel bytes: the run read those and met the end of the file.`;
  else note = `The run read the ${pixelByteCount} pixel bytes from byte ${pixelsFrom} on.`;
  element('picture-note').textContent = note;
  element('entry-count').textContent = numberFormat.format(selected);
  element('entry-count-text').textContent = `pixel${selected === 1 ? '' : 's'} selected; ${table === null ? `there is no ${base}.C` : `${base}.C has ${count(entries, 'entry', 'entries')}`}.`;
  element('picture').setAttribute('aria-label', `The bitmap, 256 by 256 pixels, with its ${numberFormat.format(selected)} selected pixels marked`);
  refreshReadout();
  return selected;
}

// Shows the first lines of BASE.C, says why there is none to download when
// there is none, and, from BASE_table.c (finished, null without one), what
// the table's name will be; cannot fail.
function showTable(base, table, summary, lines, finished) {
  const complete = finished != null;
  const identifier = finished?.identifier ?? tableName(base);
  const name = `${base}.C`;
  element('table-name').textContent = name;
  const button = element('download');
  button.textContent = `Download ${name}`;
  const compileReady = element('download-compile-ready');
  compileReady.textContent = `Download ${compileReadyName(base)}`;
  compileReady.disabled = !complete;
  element('compile-ready-hint').textContent = complete
    ? `${compileReadyName(base)}: the same entries in the same order as a C file that compiles as it is (UTF-8, LF line ends, the array ${identifier} with its size, and ${identifier}_count).`
    : `There is no ${compileReadyName(base)} without a finished table.`;
  const why = whyNoTable(table, lines, base);
  if (why) {
    element('table-summary').textContent = why;
    element('table-head').textContent = '';
    element('table-head').hidden = true;
    button.disabled = true;
  } else {
    const { head, lineCount } = summary;
    element('table-summary').textContent =
      `${numberFormat.format(table.length)} bytes in ${count(lineCount, 'line', 'lines')}, Shift-JIS with CR LF line ends` +
      (lineCount > head.length ? `; the first ${head.length} lines:` : ':');
    element('table-head').textContent = head.join('\n');
    element('table-head').hidden = false;
    button.disabled = false;
  }
  const problem = finished?.problem ?? null;
  const note = element('identifier-note');
  note.hidden = problem === null;
  if (problem) {
    note.textContent = `The table's name in ${name}, ${tableName(base)}, is no C identifier: it ${problem}, so a compiler refuses its head line. `
      + `Rename it there to ${identifier} (${compileReadyName(base)} does), or rename the bitmap so that its base name has only letters, digits and "_" and begins with a letter.`;
  }
}

// Shows everything about a run of bmptable BASE on bitmap, whose header
// is header, with baseNote when BASE is not the file's own base name; gives the number of entries of BASE.C, 0 when there is none.
// Cannot fail.
export function showRun({ base, baseNote = null, bitmap, header, result }) {
  const lines = textLines(result.console);
  const hasTable = result.table !== null && result.table.length > 0;
  const summary = hasTable ? tableSummary(result.table, tableLinesShown) : { head: [], lineCount: 0, entries: 0 };
  element('command').textContent = `bmptable ${shellWord(base)}`;
  element('base-name').textContent = `Base name "${base}": bmptable reads "${base}.BMP" and writes "${base}.C".`;
  element('base-name-note').hidden = baseNote === null;
  element('base-name-note').textContent = baseNote ?? '';
  showConsole(lines, base, header);
  element('status-code').textContent = String(result.status);
  element('status-meaning').textContent = statusMeaning(result.status, lines, base, header);
  showTable(base, result.table, summary, lines, result.finished ?? null);
  showColours(header);
  showPicture(base, bitmap, lines, result.table, summary.entries);
  return { lines, entries: summary.entries };
}
