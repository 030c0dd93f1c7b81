// What bmptable's console lines, its exit status and a bitmap's colour
// table mean for the user, and what to do about each, in plain English.
// bmptable's messages themselves come from its code, through facts.js.
import { hexColour, isLight, pixelsFrom } from './bitmap-header.js';
import { messages as said } from './facts.js';

export const compressedStop = said.notUncompressed.text;
const earlyEnd = said.endOfInput.text;
const readFailure = said.cannotRead.text;
const writeFailure = said.cannotWrite.text;
const openFailure = said.cannotOpen.text;
const createFailure = said.cannotCreate.text;
const prepareIt = 'prepare the picture with the "Prepare this picture" button below (or bmptable-prepare PICTURE BASE on the command line), which writes the exact 256 × 256, 1-bit BASE.BMP';

// Each message of bmptable: its kind, and for a run on base with header h
// what it means and what to do.
const messages = new Map([
  [said.not256Square.text, {
    kind: 'warning',
    meaning: (base, h) => `The header says the picture is ${h.width} × ${h.height}, not 256 × 256. bmptable reads 256 rows of 32 bytes all the same, so the table is likely not the picture.`,
    todo: () => `To fix it, ${prepareIt}, or make the picture exactly 256 × 256 in your editor and save it as a 1-bit BMP.`,
  }],
  [said.notMonochrome.text, {
    kind: 'warning',
    meaning: (base, h) => `The picture has ${h.bitCount} bits per pixel, not 1. bmptable reads its bytes as 1-bit rows all the same, so the table is likely not the picture.`,
    todo: () => `To fix it, ${prepareIt}, or save it as a 1-bit (monochrome) BMP.`,
  }],
  [said.notAt62.text, {
    kind: 'warning',
    meaning: (base, h) => `The pixel rows start at byte ${h.dataOffset}, not ${pixelsFrom} (a larger header or colour table). bmptable reads the rows from byte ${pixelsFrom} all the same, so the table is shifted and takes header bytes as pixels.`,
    todo: () => `To fix it, ${prepareIt} again: it puts the rows at byte ${pixelsFrom}.`,
  }],
  [compressedStop, {
    kind: 'stop',
    meaning: (base, h) => `The picture is compressed (biCompression ${h.compression}, not 0): bmptable refuses it here, reads no pixel and leaves no table in ${base}.C.`,
    todo: () => `To fix it, ${prepareIt}, or save it uncompressed as a 1-bit BMP.`,
  }],
  [earlyEnd, {
    kind: 'stop',
    meaning: (base) => `The file ended before its 256 rows: it is cut short, and a table cut short is not written, so there is no ${base}.C.`,
    todo: () => 'To fix it, copy or download the whole bitmap again and open that, or prepare the picture anew from its original.',
  }],
  [readFailure, {
    kind: 'stop',
    meaning: (base) => `Reading ${base}.BMP failed before its end, so the table is not finished and there is no ${base}.C.`,
    todo: () => 'To fix it, open the bitmap again; if this stays, reload the page.',
  }],
  [writeFailure, {
    kind: 'error',
    meaning: (base) => `The whole table could not be written, so there is no ${base}.C.`,
    todo: () => 'To fix it, reload the page and open the bitmap again.',
  }],
  [said.noFileName.text, {
    kind: 'error',
    meaning: () => 'No base name was given.',
    todo: () => 'To fix it, open the bitmap again: its file name gives the base name.',
  }],
  [openFailure, {
    kind: 'error',
    meaning: (base) => `${base}.BMP cannot be opened.`,
    todo: () => 'To fix it, open the bitmap again; if this stays, reload the page.',
  }],
  [createFailure, {
    kind: 'error',
    meaning: (base) => `${base}.C cannot be created.`,
    todo: () => 'To fix it, reload the page and open the bitmap again.',
  }],
]);

export const kindLabels = { warning: 'Warning', stop: 'Stop', error: 'Error' };

// The message a console line is, as { kind, meaning, todo } for a run on
// base with header h, or null for a line of the report.
export function explainLine(line, base, h) {
  const message = messages.get(line);
  return message ? { kind: message.kind, meaning: message.meaning(base, h), todo: message.todo(base, h) } : null;
}

// What the exit status means, given the console lines of the run and
// whether BASE.C was left; a status bmptable never gives is said to be one.
export function statusMeaning(status, lines, base, h) {
  const said = (text) => lines.includes(text);
  if (status === 0) {
    const warned = lines.some((line) => messages.get(line)?.kind === 'warning');
    return `success: the table was written whole as ${base}.C${warned ? ', in spite of the warnings' : ''}.`;
  }
  if (status !== 255) return 'not a status bmptable gives.';
  if (said(compressedStop)) return `failure: bmptable refused the bitmap at its compression check (biCompression ${h.compression}, not 0), so there is no table.`;
  if (said(earlyEnd)) return `failure: the bitmap ended early, so there is no table.`;
  if (said(readFailure)) return `failure: ${base}.BMP could not be read to its end, so there is no table.`;
  if (said(openFailure)) return `failure: ${base}.BMP could not be opened.`;
  if (said(createFailure)) return `failure: ${base}.C could not be created.`;
  return `failure: writing ${base}.C failed, so there is none.`;
}

// Why the run left no BASE.C to download, or left an empty one; null when
// there is a table to offer.
export function whyNoTable(table, lines, base) {
  if (table !== null && table.length > 0) return null;
  const left = table === null ? `bmptable left no ${base}.C` : `${base}.C is empty (0 bytes), so it is not offered`;
  if (lines.includes(compressedStop)) return `${left}: it refused the compressed bitmap before writing a line.`;
  if (lines.includes(earlyEnd)) return `${left}: the bitmap ended early, and a table cut short is no table.`;
  if (lines.includes(readFailure)) return `${left}: reading the bitmap failed before its end.`;
  if (lines.includes(writeFailure)) return `${left}: the table could not be written whole.`;
  return `${left}: the run failed before writing it.`;
}

// What the colour table tells about the table's entries, as one plain
// sentence, or null when the picture has no colour table to go by.
export function colourVerdict(h) {
  if (h.colours.length === 0) {
    return h.bitCount > 8 ? `The picture has ${h.bitCount} bits per pixel and no colour table: its pixels are colours, not indexes, and bmptable reads their bytes as 1-bit rows.` : 'The file holds no colour table.';
  }
  const first = h.colours[0];
  const name = `index 0 is ${hexColour(first)}`;
  if (h.bitCount !== 1) {
    return `The picture has ${h.bitCount} bits per pixel, so its bits are no colour indexes: bmptable reads them as 1-bit rows all the same, and the table lists every bit 0, whatever the colours (${name}). Prepare the picture to list its dark pixels.`;
  }
  if (isLight(first)) {
    return `Light pixels go into the table: ${name}, a light colour, so the table lists the light pixels (most likely the paper around the drawing), not the dark ink. To list the ink, prepare the picture (it puts black at index 0), or swap the two colours of the palette in your editor.`;
  }
  return `Dark pixels go into the table: ${name}, a dark colour, so the table lists the dark pixels.`;
}
