// The page: takes the files the user opens or drops, or the bundled
// example, and sends each where it belongs: a bitmap to bmptable, a BASE.C
// to be drawn back, any other picture to be prepared first. Several files
// are each converted, listed, and downloaded together as one zip.
import { assetBytes, servingAdvice } from './assets.js';
import { lightFirst, looksLikeBitmap, pixelsFrom, readHeader, side } from './bitmap-header.js';
import { compileReadyName, finishTable } from './finish-program.js';
import { saveFile, zipOf } from './downloads.js';
import { preparedName, setUpPrepareView, showPrepared, startPreparing } from './prepare-view.js';
import { preparation } from './prepare-program.js';
import { programReady, runBmptable, warmUpBitmap } from './program.js';
import { setUpReadback, showReadback } from './readback-view.js';
import { setUpRunView, showRun } from './run-view.js';
import { drawBitmap } from './picture-view.js';
import { readTable, tableSummary } from './table-text.js';
import { element, make } from './dom.js';
import { addItem, kinds, makeNotice, newItem, openedItems, runsBmptable, setShown, shownItem, startList } from './items.js';

const numberFormat = new Intl.NumberFormat('en');
const exampleName = 'FUJI.BMP';

let runCount = 0;

// Says what the page is doing or has done, in its status line; cannot fail.
const say = (text) => { element('page-state').textContent = text; };

// Shows a notice in place of the results; cannot fail.
function showNotice(heading, text) {
  element('notice-heading').textContent = heading;
  element('notice-text').textContent = text;
  element('notice').hidden = false;
}

// Hides every view of a file; cannot fail.
function hideViews() {
  for (const id of ['notice', 'results', 'readback', 'prepare']) element(id).hidden = true;
}

// Marks the page's views as showing a new run, for whoever waits on it;
// cannot fail.
function markShown() {
  element('results').dataset.run = String(++runCount);
}

// Runs bmptable on item's bitmap, a picture's being the one prepared from
// it, and bmptable-finish on a complete table, and keeps the result in item,
// BASE_table.c as result.finished (null without a complete table); rejects
// when a program could not be run.
async function convert(item) {
  if (item.kind === 'picture') item.bitmap = item.prepared;
  item.header = readHeader(item.bitmap);
  item.result = await runBmptable(item.baseBytes, item.bitmap);
  const complete = item.result.status === 0 && item.result.table?.length > 0;
  item.result.finished = complete ? await finishTable(item.base, item.result.table) : null;
}

// Shows item, whatever it is; cannot fail.
function show(item) {
  setShown(item);
  hideViews();
  if (item.kind === 'picture' && !item.prepared) {
    // Prepared again with settings the program refused: its words, and
    // the controls to change them.
    showPrepared(item);
  } else if (runsBmptable(item)) {
    if (item.kind === 'picture') showPrepared(item);
    const { entries } = showRun(item);
    item.entries = entries;
    const doubtful = item.kind === 'bitmap' && (item.result.status !== 0 || needsPreparing(item));
    element('prepare-refused').hidden = !doubtful;
    element('results').hidden = false;
  } else if (item.kind === 'table') {
    showReadback(item);
  } else {
    showNotice(item.noticeHeading, item.notice);
  }
  markShown();
  showList();
}

// Whether a bitmap bmptable took is still not what it reads exactly: a
// warning, or light pixels at index 0; cannot fail.
function needsPreparing(item) {
  const { header } = item;
  return header.width !== side || header.height !== side || header.bitCount !== 1 || header.dataOffset !== pixelsFrom || lightFirst(header);
}

// Reads, sorts and converts one file, keeps it in the list and gives it;
// rejects only when the program cannot be run.
async function take(file, reading) {
  const bytes = new Uint8Array(await reading);
  const item = newItem(file.name, bytes);
  addItem(item);
  if (bytes.length === 0) {
    makeNotice(item, 'empty', `${file.name} is empty`,
      `"${file.name}" holds no byte at all: there is nothing to convert. Maybe it was still being saved or downloaded. Save or download it again, and open it once it is whole.`);
  } else if (looksLikeBitmap(bytes)) {
    item.kind = 'bitmap';
    item.bitmap = bytes;
    await convert(item);
  } else if (/\.c$/i.test(file.name)) {
    item.kind = 'table';
    item.tableFile = readTable(bytes);
    item.entries = item.tableFile.entries.length;
  } else {
    item.kind = 'picture';
    const problem = await startPreparing(item);
    if (problem) {
      makeNotice(item, 'unreadable', `${file.name} cannot be used`, problem);
    } else {
      await convert(item);
    }
  }
  return item;
}

// Takes the files, in their order, and shows the last one; several are
// listed. Says so in the status line when the program cannot run.
async function takeAll(files, readings) {
  if (files.length === 0) return;
  say(files.length === 1 ? `Converting ${files[0].name}…` : `Converting ${files.length} files…`);
  startList();
  try {
    let last = null;
    for (const [index, file] of files.entries()) {
      if (last?.result?.table) last.entries = tableSummary(last.result.table, 0).entries;
      last = await take(file, readings[index]);
    }
    show(last);
    const count = openedItems().length;
    say(count === 1 ? describeDone(last) : `Converted ${count} files; the last, ${last.fileName}, is shown. Pick another in the list to see it.`);
  } catch (error) {
    say(`Could not convert ${files.length === 1 ? files[0].name : 'the files'}: ${error.message ?? error}`);
  }
}

// One line on what became of item; cannot fail.
function describeDone(item) {
  if (item.kind === 'picture' && !item.result) return `bmptable-prepare made no bitmap of ${item.fileName}.`;
  if (runsBmptable(item)) return `Converted ${item.fileName}: exit status ${item.result.status}.`;
  if (item.kind === 'table') return `Drew back ${item.fileName}.`;
  return item.noticeHeading;
}

// Lists the files opened together, when there are several, each with its
// kind, status and entries, the one shown marked, and names beside the
// zip's button the files it leaves out; cannot fail.
function showList() {
  const opened = openedItems();
  element('files').hidden = opened.length < 2;
  if (opened.length < 2) return;
  const rows = opened.map((item) => {
    const link = make('button', 'link', item.fileName);
    link.type = 'button';
    link.addEventListener('click', () => { show(item); say(describeDone(item)); });
    const status = item.result ? String(item.result.status) : '–';
    const entries = item.entries === null ? '–' : numberFormat.format(item.entries);
    const row = make('tr', item === shownItem() ? 'current' : '', make('td', '', link), ...[kinds[item.kind], status, entries].map((text) => make('td', '', text)));
    return row;
  });
  element('file-list').tBodies[0].replaceChildren(...rows);
  const { files, leftOut } = zipContents();
  element('download-zip').disabled = files.length === 0;
  element('zip-left-out').textContent = leftOut.length ? `Not in the zip: ${leftOut.join('; ')}.` : '';
}

// Why the zip has nothing of item, in a few words; cannot fail.
function whyLeftOut(item) {
  if (!runsBmptable(item)) return kinds[item.kind];
  if (!item.result) return 'not prepared';
  return item.result.table === null ? 'no table' : 'an empty table';
}

// The files of the zip of the files opened together: BASE.C as bmptable
// wrote it and BASE_table.c beside it, and the prepared BASE.BMP of each
// picture; and, each with why, the files opened that give none and the
// files of a name that came before. Cannot fail.
function zipContents() {
  const files = [];
  const leftOut = [];
  const names = new Set();
  const add = (item, name, bytes) => {
    if (names.has(name)) leftOut.push(`${name} of ${item.fileName} (a file of that name comes before it)`);
    else files.push({ name, bytes });
    names.add(name);
  };
  for (const item of openedItems()) {
    if (!item.result?.table?.length) {
      leftOut.push(`${item.fileName} (${whyLeftOut(item)})`);
      continue;
    }
    if (item.kind === 'picture') add(item, preparedName(item), item.prepared);
    add(item, `${item.base}.C`, item.result.table);
    if (item.result.finished) add(item, compileReadyName(item.base), item.result.finished.bytes);
  }
  return { files, leftOut };
}

// Loads the bundled example as if the user had opened it; says so when it
// cannot be had.
async function tryExample() {
  try {
    const bytes = await assetBytes(exampleName);
    await takeAll([new File([bytes], exampleName, { type: 'image/bmp' })], [bytes]);
  } catch (error) {
    say(`Could not load the example: ${error.message ?? error}`);
  }
}

// One run at a time, in the order the files came; a run that could not be
// made is said, and the next ones still run.
let queue = Promise.resolve();
const enqueue = (job) => { queue = queue.then(job).catch((error) => say(`The program could not be run: ${error.message ?? error}`)); };

// Takes the files after those before them, their reading started at once;
// cannot fail.
function open(files) {
  const readings = files.map((file) => file.arrayBuffer());
  for (const reading of readings) reading.catch(() => {});
  enqueue(() => takeAll(files, readings));
}

// Wires up the controls and says when the program is ready, or that it
// could not be loaded and what to do.
function start() {
  element('load-help').remove();
  setUpRunView();
  setUpReadback();
  setUpPrepareView(shownItem, async (item) => {
    if (item.prepared) await convert(item);
    show(item);
    say(describeDone(item));
  }, enqueue, say);
  const input = element('bitmap');
  input.addEventListener('change', () => {
    const files = [...input.files];
    // Chosen again after an edit, the same file must run again.
    input.value = '';
    open(files);
  });
  element('example').addEventListener('click', () => enqueue(tryExample));
  element('download').addEventListener('click', () => {
    const current = shownItem();
    if (current?.result?.table?.length) saveFile(`${current.base}.C`, current.result.table);
  });
  element('download-compile-ready').addEventListener('click', () => {
    const current = shownItem();
    if (current?.result?.finished) saveFile(compileReadyName(current.base), current.result.finished.bytes, 'text/x-c');
  });
  element('download-zip').addEventListener('click', () => {
    const { files } = zipContents();
    if (files.length) saveFile('bmptable-tables.zip', zipOf(files), 'application/zip');
  });
  element('prepare-refused').addEventListener('click', () => {
    const item = shownItem();
    if (!item) return;
    enqueue(async () => {
      const problem = await startPreparing(item);
      if (problem) {
        say(problem);
        return;
      }
      item.kind = 'picture';
      await convert(item);
      show(item);
      say(`Prepared ${item.fileName}: exit status ${item.result.status}.`);
    });
  });

  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', (event) => {
    if (event.relatedTarget === null) document.body.classList.remove('dragging');
  });
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    open([...(event.dataTransfer?.files ?? [])]);
  });

  programReady().then(
    async (run) => {
      // Finished and shown once here, out of sight, so that the browser has
      // compiled the code that finishes and shows a run before the user's
      // first file.
      run.finished = await finishTable('WARM', run.table).catch(() => null);
      showRun({ base: 'WARM', bitmap: warmUpBitmap, header: readHeader(warmUpBitmap), result: run });
      // The loops over every byte of a table and of a bitmap are optimised
      // only after several runs of them: made so here, on the warm-up's
      // 400 KB table and its bitmap, in a few milliseconds.
      for (let pass = 0; pass < 8; ++pass) {
        if (run.table) tableSummary(run.table, 0);
        drawBitmap(element('picture'), warmUpBitmap, true);
      }
      // Loaded now, so that the page needs no network from here on.
      const preparing = await preparation().then(() => '', (error) => ` Pictures cannot be prepared: ${error.message ?? error}`);
      say(`Ready: choose or drop a bitmap, a picture or a table, or try the example.${preparing}`);
    },
    (error) => say(`The program could not be loaded: ${error.message ?? error}${error.message?.includes('http.server') ? '' : ` ${servingAdvice()}`}`),
  );
}

start();
