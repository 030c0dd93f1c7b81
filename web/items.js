// The files the user opened together, each an item, in order, and the one
// shown. An item is made here with every field it can have; main.js sorts
// it into its kind and the views fill in the rest.
import { commandName } from './shift-jis.js';

// The kinds of item, each with the words the Files list gives it.
export const kinds = {
  bitmap: 'bitmap',
  picture: 'picture, prepared',
  table: 'table, drawn back',
  empty: 'empty file',
  unreadable: 'picture, not prepared',
};

// The base name of a file: its name without its extension, nor a .bmp
// before it (scan.bmp.png is scan, as bmptable-prepare asks); cannot fail.
const baseOf = (name) => name.replace(/\.[^.]*$/, '').replace(/(.)\.bmp$/i, '$1') || name;

// A new item for the file named fileName holding bytes, of no kind yet;
// cannot fail.
export function newItem(fileName, bytes) {
  const fileBase = baseOf(fileName);
  const name = commandName(fileBase, fileName.slice(fileBase.length));
  return {
    fileName,
    bytes,
    kind: null,
    // The base name the page runs bmptable with, as text and as the bytes
    // bmptable is given, and, when the file's own has no Shift-JIS form,
    // why it is another (shift-jis.js).
    base: name.base,
    baseBytes: name.bytes,
    baseNote: name.note,
    // The run of bmptable (bitmaps and pictures): the bitmap it read, its
    // header, the run's { status, console, table, finished } and the
    // number of BASE.C's entries (a table's too; null when there is none).
    bitmap: null,
    header: null,
    result: null,
    entries: null,
    // A picture (prepare-view.js): the controls' settings it was prepared
    // with, their source when they were carried from another file, the
    // words of bmptable-prepare they made, its frame shown and count of
    // them, and what the program made: BASE.BMP and its messages.
    settings: null,
    carriedFrom: null,
    words: [],
    frame: 1,
    frames: null,
    prepared: null,
    messages: [],
    // A table drawn back (readback-view.js), as readTable() read it.
    tableFile: null,
    // An empty or unreadable file: what the page says in place of a run.
    noticeHeading: '',
    notice: '',
  };
}

// Whether bmptable runs on item: a bitmap, or a picture prepared first;
// cannot fail.
export const runsBmptable = (item) => item.kind === 'bitmap' || item.kind === 'picture';

// Makes item a notice of kind (empty or unreadable); cannot fail.
export function makeNotice(item, kind, heading, text) {
  item.kind = kind;
  item.noticeHeading = heading;
  item.notice = text;
}

// The files opened together last, and the one shown.
let opened = [];
let current = null;

// The items opened together, in order; cannot fail.
export const openedItems = () => opened;
// The item shown, null before the first; cannot fail.
export const shownItem = () => current;
// Starts a new list, for files opened together; cannot fail.
export function startList() { opened = []; }
// Adds item to the list; cannot fail.
export function addItem(item) { opened.push(item); }
// Marks item as the one shown; cannot fail.
export function setShown(item) { current = item; }
