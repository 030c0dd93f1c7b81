// A table file opened on the page, made here or anywhere: drawn back as
// the picture its entries make, with their count and every line that is
// no table entry pointed out.
import { side } from './bitmap-header.js';
import { drawEntries, setUpFigure } from './picture-view.js';
import { element } from './dom.js';

const numberFormat = new Intl.NumberFormat('en');
const othersShown = 50;

let shown = null; // the pixels of the table drawn back, as a Set of y * 256 + x

// Wires up the readout of the picture drawn back; cannot fail.
export function setUpReadback() {
  setUpFigure(element('readback-figure'), element('readback-readout'), (x, y) => {
    if (!shown) return '';
    return shown.has(y * side + x) ? `x ${x}, row ${y}: the entry {${x},${y}}.` : `x ${x}, row ${y}: no entry.`;
  });
}

// Draws item's table file, as readTable() read it, back and lists its lines
// that are no entry; cannot fail.
export function showReadback(item) {
  const table = item.tableFile;
  shown = new Set(table.entries.map(({ x, y }) => y * side + x));
  drawEntries(element('readback-picture'), table.entries);
  element('readback-name').textContent = item.fileName;
  element('readback-count').textContent = numberFormat.format(table.entries.length);
  const repeated = table.entries.length - shown.size;
  element('readback-count-text').textContent = `entr${table.entries.length === 1 ? 'y' : 'ies'} in ${numberFormat.format(table.lineCount)} lines (${table.encoding}, ${table.crlf ? 'CR LF' : 'LF'} line ends)`
    + `${table.name ? `, the table ${table.name}` : ''}${repeated ? `; ${numberFormat.format(repeated)} of them repeat an earlier entry` : ''}.`;
  element('readback-picture').setAttribute('aria-label', `The table drawn back, 256 by 256 pixels, with its ${numberFormat.format(shown.size)} pixels marked`);
  const others = table.others.slice(0, othersShown).map(({ number, text }) => {
    const item = document.createElement('li');
    const label = document.createElement('span');
    label.className = 'line-number';
    label.textContent = `line ${number}: `;
    const code = document.createElement('code');
    code.textContent = text;
    item.append(label, code);
    return item;
  });
  element('readback-others').replaceChildren(...others);
  element('readback-others-text').textContent = table.others.length === 0
    ? 'Every line is a table entry or one of the lines bmptable writes around them.'
    : `${numberFormat.format(table.others.length)} line${table.others.length === 1 ? ' is' : 's are'} no table entry, nor one of the lines bmptable writes around them${table.others.length > othersShown ? ` (the first ${othersShown} shown)` : ''}: look at ${table.others.length === 1 ? 'it' : 'them'} before using the table.`;
  element('readback').hidden = false;
}
