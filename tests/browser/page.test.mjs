// The web page in headless Chromium: for bitmaps of every kind, what it shows
// and what it downloads must be what the native program prints and writes.
// Exits with status 77, skipped, when Chromium, playwright-core, the built
// page or the native program is missing.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { after, before, beforeEach, test as nodeTest } from 'node:test';

import { unzipSync } from 'fflate';

import * as bitmaps from './bitmaps.mjs';
import {
  afterNextRun, downloadBy, launchBrowser, missingTool, nativeFinish, nativePrepare, newPage, openBitmap, openFiles, runNative, servePage, singleFilePage, skippedStatus,
  webDir,
} from './harness.mjs';

const missing = await missingTool();
if (missing) {
  console.log(`skipped: ${missing}`);
  process.exit(skippedStatus);
}

// The pages' waits have no limit of their own (newPage): each test as a
// whole has one, so that a page that never gets where a test waits for it
// fails that test, by name, and the run goes on.
// A test that times out is left running by the test runner: its page and
// context are closed before the next test, so that what it still does fails
// at once, and the next test gets a fresh page.
const testTimeout = 120_000;
let pageSpoilt = false;
// The runner aborts a test's signal when the test ends, however it ends.
const watched = (body) => async (context) => {
  let ended = false;
  context.signal.addEventListener('abort', () => { if (!ended) pageSpoilt = true; });
  try {
    return await body(context);
  } finally {
    ended = true;
  }
};
const test = (name, options, body) => (typeof options === 'function'
  ? nodeTest(name, { timeout: testTimeout }, watched(options))
  : nodeTest(name, { timeout: testTimeout, ...options }, body && watched(body)));

const shiftJis = new TextDecoder('shift_jis', { fatal: true });
const reportLineCount = 5;
const pictureScale = 2;
const pageFiles = ['/', '/page.css', '/icon.svg', '/main.js', '/assets.js', '/program.js', '/bmptable.js', '/bmptable.wasm',
  '/bitmap-header.js', '/explanations.js', '/run-view.js', '/picture-view.js', '/table-text.js', '/finish-program.js', '/finish.js', '/finish.wasm', '/downloads.js',
  '/fflate.js', '/prepare-view.js', '/prepare-program.js', '/prepare.js', '/prepare.wasm', '/readback-view.js', '/facts.js',
  '/dom.js', '/items.js', '/shift-jis.js', '/prepare-settings.js'];
// Asked for only when it is wanted.
const filesOnDemand = ['/FUJI.BMP'];

let server;
let browser;
let context;
let page;
const pageErrors = [];

// Opens the page in a new context and waits until it is ready, offline.
async function openPage() {
  context = await browser.newContext();
  page = await newPage(context);
  page.on('pageerror', (error) => pageErrors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') pageErrors.push(message.text());
  });
  await page.goto(server.url);
  await page.locator('#page-state', { hasText: 'Ready' }).waitFor();
  // Loaded, the page needs no network: every run below happens offline.
  await context.setOffline(true);
}

before(async () => {
  server = await servePage();
  browser = await launchBrowser();
  await openPage();
}, { timeout: testTimeout });

beforeEach(async () => {
  if (!pageSpoilt) return;
  pageSpoilt = false;
  await context.close();
  await openPage();
}, { timeout: testTimeout });

after(async () => {
  await browser?.close();
  await server?.close();
});

// The {x,y} of every entry of a table file, as y * 256 + x, in file order;
// lines that are no entry are passed over.
function tableEntries(table) {
  const entries = [];
  for (const match of table.toString('latin1').matchAll(/^\{ *(\d+), *(\d+)\},\r$/gm)) {
    entries.push(Number(match[2]) * 256 + Number(match[1]));
  }
  return entries;
}

// What the page shows for its last run; rejects when the page has none.
function shownRun() {
  return page.evaluate(() => {
    const lines = [...document.querySelectorAll('#console-lines .console-line')].map((item) => ({
      text: item.querySelector('.text').textContent,
      marked: item.classList.length > 1,
      explanation: item.querySelector('.explanation')?.textContent ?? '',
      todo: item.querySelector('.todo')?.textContent ?? '',
      kinds: [...item.classList].filter((name) => name !== 'console-line'),
    }));
    const canvas = document.querySelector('#picture');
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const marking = getComputedStyle(document.querySelector('.swatch.selected')).backgroundColor.match(/\d+/g).map(Number);
    const marked = [];
    for (let at = 0; at < pixels.length; at += 4) {
      if (pixels[at] === marking[0] && pixels[at + 1] === marking[1] && pixels[at + 2] === marking[2]) marked.push(at / 4);
    }
    return {
      lines,
      status: Number(document.querySelector('#status-code').textContent),
      meaning: document.querySelector('#status-meaning').textContent,
      marked,
      count: Number(document.querySelector('#entry-count').textContent.replace(/\D/g, '')),
      drawnWidth: canvas.clientWidth / canvas.width,
      tableHead: document.querySelector('#table-head').textContent,
      tableSummary: document.querySelector('#table-summary').textContent,
      downloadable: !document.querySelector('#download').disabled,
      colourVerdict: document.querySelector('#colour-verdict').textContent,
      colours: [...document.querySelectorAll('#colour-table li')].map((item) => item.textContent),
      command: document.querySelector('#command').textContent,
      baseName: document.querySelector('#base-name').textContent,
      identifierNote: document.querySelector('#identifier-note').hidden ? '' : document.querySelector('#identifier-note').textContent,
      prepareOffered: !document.querySelector('#prepare-refused').hidden,
    };
  });
}

// The file a download button gives: its name and bytes, once the download
// has come.
async function downloadFrom(button = '#download') {
  const download = await downloadBy(page, () => page.click(button));
  return { name: download.suggestedFilename(), bytes: readFileSync(await download.path()) };
}
const downloadTable = () => downloadFrom('#download');

// The kind the page gives each message of the program, its label, and what
// its explanation must say for a run on base whose report gave the values v.
const messageKinds = new Map([
  ['画像サイズが２５６×２５６じゃありません！', { kind: 'warning', says: (base, v) => `${v.bcWidth} × ${v.bcHeight}, not 256 × 256` }],
  ['モノクロじゃありません！', { kind: 'warning', says: (base, v) => `${v.bcBitCount} bits per pixel, not 1` }],
  ['画像データのオフセットが６２じゃありません！', { kind: 'warning', says: () => 'not 62' }],
  ['無圧縮じゃありません！', { kind: 'stop', says: (base, v) => `(biCompression ${v.biCompression}, not 0)` }],
  ['EOFです！', { kind: 'stop', says: (base) => `so there is no ${base}.C` }],
  ['ファイルが読めません。', { kind: 'stop', says: (base) => `so the table is not finished and there is no ${base}.C` }],
  ['ファイルに書き込めません。', { kind: 'error', says: (base) => `so there is no ${base}.C` }],
  ['ファイル名を指定してください。', { kind: 'error', says: () => 'No base name' }],
  ['ファイルが開けません。', { kind: 'error', says: (base) => `${base}.BMP cannot be opened` }],
  ['ファイルが作成できません。', { kind: 'error', says: (base) => `${base}.C cannot be created` }],
]);
const kindLabels = { warning: 'Warning: ', stop: 'Stop: ', error: 'Error: ' };

// Checks the kind, the label and the explanation the page shows for each
// message line of a run on base; fails at the first that is not right.
function expectMessagesExplained(lines, base) {
  const values = Object.fromEntries(lines.slice(1, reportLineCount).map((line) => line.text.split(' : ')));
  for (const line of lines.slice(reportLineCount)) {
    const expected = messageKinds.get(line.text);
    assert.ok(expected, `"${line.text}" is no message of the program`);
    assert.deepEqual(line.kinds, [expected.kind], `the kind of "${line.text}"`);
    assert.ok(line.explanation.startsWith(kindLabels[expected.kind]), `"${line.text}" explained: "${line.explanation}"`);
    const says = expected.says(base, values);
    assert.ok(line.explanation.includes(says), `"${line.text}" explained without "${says}": "${line.explanation}"`);
  }
}

// Checks the page's last run against the native program's run on the same
// file; fails the test at the first difference.
async function expectSameAsNative(native, { lightFirst = false } = {}) {
  const shown = await shownRun();
  assert.equal(shown.lines.map((line) => `${line.text}\r\n`).join(''), shiftJis.decode(native.console));
  shown.lines.forEach((line, index) => {
    const isMessage = index >= reportLineCount;
    assert.equal(line.marked, isMessage, `line ${index + 1} "${line.text}" marked: ${line.marked}`);
    assert.equal(line.explanation !== '', isMessage, `line ${index + 1} "${line.text}" explained: "${line.explanation}"`);
    // Each message says what to do about it.
    if (isMessage) assert.match(line.todo, /^To fix it, /, `line ${index + 1} "${line.text}": ${line.todo}`);
  });
  expectMessagesExplained(shown.lines, native.base);
  const warned = shown.lines.some((line) => line.kinds.includes('warning'));
  if (native.status === 0) assert.equal(shown.meaning.includes('in spite of the warnings'), warned, shown.meaning);
  assert.equal(shown.prepareOffered, native.status !== 0 || shown.lines.length > reportLineCount || lightFirst, 'the offer to prepare the picture');
  assert.equal(shown.status, native.status);
  assert.match(shown.meaning, native.status === 0 ? /^success/ : /^failure/);
  assert.ok(shown.drawnWidth >= pictureScale, `picture drawn at ${shown.drawnWidth} x`);

  if (native.table === null || native.table.length === 0) {
    // Nothing to offer: the page says why instead.
    assert.equal(shown.downloadable, false);
    assert.equal(shown.tableHead, '');
    assert.match(shown.tableSummary, native.table === null ? /left no .*\.C: / : /is empty \(0 bytes\), so it is not offered: /);
    // A run that ended early read its pixels all the same, and shows them.
    const readPixels = shiftJis.decode(native.console).includes('EOFです！');
    if (readPixels) assert.equal(shown.count, shown.marked.length);
    else assert.equal(shown.count, 0);
    return;
  }
  const entries = tableEntries(native.table);
  assert.equal(shown.count, entries.length);
  assert.deepEqual(shown.marked, [...entries].sort((a, b) => a - b));
  const head = shiftJis.decode(native.table).split('\r\n').slice(0, 3).join('\n');
  assert.ok(shown.tableHead.startsWith(head), `table head shown: ${shown.tableHead.slice(0, 200)}`);

  const table = await downloadTable();
  assert.equal(table.name, `${native.base}.C`);
  assert.ok(table.bytes.equals(native.table), `downloaded ${table.bytes.length} bytes, the program wrote ${native.table.length}`);
}

// In this order, on one page: each file replaces the one before.
const cases = [
  { title: 'the bundled example', name: 'FUJI.BMP', bitmap: bitmaps.fuji, by: 'picker' },
  { title: 'a compressed bitmap', name: 'rle8.bmp', bitmap: bitmaps.compressed, by: 'drop' },
  { title: 'a bitmap that ends early', name: 'Short.Bmp', bitmap: bitmaps.endsEarly, by: 'picker' },
  { title: 'the all-index-0 worst case', name: 'ALL0.BMP', bitmap: bitmaps.allIndexZero, by: 'drop' },
  { title: 'a V4-header bitmap', name: 'v4 header.BMP', bitmap: bitmaps.v4Header, by: 'picker' },
];
for (const { title, name, bitmap, by } of cases) {
  test(`${title}, opened by ${by}: the program's console, status and table`, async () => {
    const native = runNative(name, bitmap);
    await openBitmap(page, name, bitmap, { by });
    await expectSameAsNative(native);
  });
}

test('with the keyboard alone: open a bitmap, read a pixel, download its table', async () => {
  // Listening first: the browser hands file choosers to playwright only once
  // it has been told to, which takes a moment.
  const chooserOpened = page.waitForEvent('filechooser');
  await context.setOffline(false);
  await page.reload();
  await page.locator('#page-state', { hasText: 'Ready' }).waitFor();
  await context.setOffline(true);
  const tabUntil = async (id) => {
    for (let presses = 0; presses < 20; ++presses) {
      await page.keyboard.press('Tab');
      if (await page.evaluate(() => document.activeElement?.id) === id) return;
    }
    assert.fail(`#${id} not reached with Tab`);
  };
  await tabUntil('bitmap');
  await page.keyboard.press('Space');
  const chooser = await chooserOpened;
  const native = runNative('FUJI.BMP', bitmaps.fuji);
  await chooser.setFiles({ name: 'FUJI.BMP', mimeType: 'image/bmp', buffer: bitmaps.fuji });
  await page.waitForFunction(() => document.querySelector('#results').dataset.run === '1');
  // From (0, 0) to the table's first entry, { 81,249}: 10 x 8 + 1 across, 31 x 8 + 1 down.
  await tabUntil('picture');
  const press = async (key, times) => { for (let i = 0; i < times; ++i) await page.keyboard.press(key); };
  await press('Shift+ArrowRight', 10);
  await press('ArrowRight', 1);
  await press('Shift+ArrowDown', 31);
  await press('ArrowDown', 1);
  assert.match(await page.locator('#pixel-readout').textContent(), /^x 81, row 249 .*stored bit 0, the entry \{81,249\} of FUJI\.C\.$/);
  await tabUntil('download');
  const download = await downloadBy(page, () => page.keyboard.press('Enter'));
  assert.ok(readFileSync(await download.path()).equals(native.table));
  // Every control has a label.
  assert.equal(await page.locator('#bitmap').getAttribute('id'), await page.locator('label').first().getAttribute('for'));
  assert.match(await page.locator('#download').textContent(), /Download FUJI\.C/);
});

test('on a 360-pixel-wide screen the page and the whole picture fit', async () => {
  await page.setViewportSize({ width: 360, height: 740 });
  try {
    const widths = await page.evaluate(() => ({
      page: document.documentElement.scrollWidth,
      view: document.documentElement.clientWidth,
      picker: document.querySelector('#bitmap').getBoundingClientRect().right,
      button: document.querySelector('#download').getBoundingClientRect().right,
      picture: document.querySelector('#picture').getBoundingClientRect(),
    }));
    assert.ok(widths.page <= widths.view, `page ${widths.page} px wide in a ${widths.view} px view`);
    assert.ok(widths.picker <= widths.view && widths.button <= widths.view, JSON.stringify(widths));
    assert.ok(widths.picture.left >= 0 && widths.picture.right <= widths.view, `picture from ${widths.picture.left} to ${widths.picture.right}`);
    assert.ok(Math.abs(widths.picture.width - widths.picture.height) < 1 && widths.picture.width >= 256, `picture ${widths.picture.width} x ${widths.picture.height}`);
  } finally {
    await page.setViewportSize({ width: 1280, height: 720 });
  }
});

test('on a 360-pixel-wide screen a picture prepared: Place on one line, the table\'s note wrapped, the result before the controls', async () => {
  await page.setViewportSize({ width: 360, height: 740 });
  try {
    await openBitmap(page, 'rle8.bmp', bitmaps.compressed);
    await afterNextRun(page, () => page.click('#prepare-refused'));
    const layout = await page.evaluate(() => {
      const box = (id) => document.getElementById(id).getBoundingClientRect();
      const head = document.getElementById('table-head');
      return {
        tops: ['placement', 'at-x', 'at-y'].map((id) => box(id).top),
        bottoms: ['placement', 'at-x', 'at-y'].map((id) => box(id).bottom),
        head: [head.scrollWidth, head.clientWidth],
        console: box('console-lines').top,
        picture: box('picture').top,
        controls: box('prepare-controls').top,
        view: document.documentElement.clientWidth,
        page: document.documentElement.scrollWidth,
        right: box('at-y').right,
      };
    });
    // One line: each field reaches below the top of every other.
    assert.ok(Math.max(...layout.tops) < Math.min(...layout.bottoms), `Place fields at ${layout.tops}`);
    assert.ok(layout.right <= layout.view, `y ends at ${layout.right}`);
    // bmptable-prepare's long lines wrap.
    assert.ok(layout.page <= layout.view, `page ${layout.page} px wide in a ${layout.view} px view`);
    assert.ok(layout.head[0] <= layout.head[1], `the table's head ${layout.head[0]} px wide in ${layout.head[1]} px`);
    assert.ok(layout.console < layout.controls && layout.picture < layout.controls, JSON.stringify(layout));
  } finally {
    await page.setViewportSize({ width: 1280, height: 720 });
  }
});

// The entries of a compile-ready file as the C compiler sees them: the file
// compiled into a program that prints its count and entries, as y * 256 + x.
// Fails the test when cc refuses it or warns.
function compiledEntries(source, name) {
  const folder = mkdtempSync(join(tmpdir(), 'bmptable-compile-'));
  try {
    writeFileSync(join(folder, 'table.c'), source);
    const compiled = spawnSync('cc', ['-std=c89', '-pedantic-errors', '-Wall', '-c', 'table.c'], { cwd: folder, encoding: 'utf8' });
    assert.equal(compiled.status, 0, compiled.stderr);
    assert.equal(compiled.stderr, '', 'cc warned');
    writeFileSync(join(folder, 'main.c'), `#include <stdio.h>
#include "table.c"
int main(void) { int i; printf("%d\\n", (int)${name}_count); for (i = 0; i < ${name}_count; ++i) printf("%d\\n", ${name}[i][1] * 256 + ${name}[i][0]); return 0; }
`);
    const built = spawnSync('cc', ['-std=c89', '-pedantic-errors', '-Wall', '-o', 'main', 'main.c'], { cwd: folder, encoding: 'utf8' });
    assert.equal(built.status, 0, built.stderr);
    const [count, ...entries] = spawnSync(join(folder, 'main'), { encoding: 'utf8' }).stdout.trim().split('\n').map(Number);
    return { count, entries };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

test('a white-first colour table: index 0 shown, and the page says plainly that light pixels go into the table', async () => {
  const native = runNative('PAPER.BMP', bitmaps.whiteFirst);
  await openBitmap(page, 'PAPER.BMP', bitmaps.whiteFirst);
  await expectSameAsNative(native, { lightFirst: true });
  const shown = await shownRun();
  assert.match(shown.colours[0], /^index 0: #ffffff, light/);
  assert.match(shown.colourVerdict, /^Light pixels go into the table: index 0 is #ffffff/);
  await openBitmap(page, 'FUJI.BMP', bitmaps.fuji);
  assert.match((await shownRun()).colourVerdict, /^Dark pixels go into the table: index 0 is #000000/);
});

test('the base name quoted, and what to call a table whose name is no C identifier', async () => {
  for (const [name, base, problem, identifier] of [
    ['v4 header.BMP', 'v4 header', /holds a space/, 'v4_header_table'],
    ['1bit.bmp', '1bit', /begins with a digit/, 'bmp_1bit_table'],
    ['FUJI.BMP', 'FUJI', null, 'FUJI_table'],
  ]) {
    await openBitmap(page, name, bitmaps.fuji);
    const shown = await shownRun();
    assert.match(shown.baseName, new RegExp(`^Base name "${base}"`));
    assert.equal(shown.command, base.includes(' ') ? `bmptable '${base}'` : `bmptable ${base}`);
    if (problem) {
      assert.match(shown.identifierNote, problem);
      assert.match(shown.identifierNote, new RegExp(`Rename it there to ${identifier}`));
    } else assert.equal(shown.identifierNote, '');
    const compileReady = await downloadFrom('#download-compile-ready');
    assert.equal(compileReady.name, `${base}_table.c`);
    assert.match(compileReady.bytes.toString('utf8'), new RegExp(`static const unsigned char ${identifier}\\[3390\\]\\[2\\] = \\{`));
  }
});

test('a Japanese base name goes to bmptable in Shift-JIS, as on a Japanese Windows; one with no Shift-JIS form is replaced, and the page says so', async () => {
  const fuji = Buffer.from([0x95, 0x78, 0x8e, 0x6d, 0x8e, 0x52]);
  const native = runNative('富士山.BMP', bitmaps.fuji, fuji);
  await openBitmap(page, '富士山.BMP', bitmaps.fuji);
  await expectSameAsNative(native);
  assert.ok(native.console.subarray(0, 20).equals(Buffer.concat([Buffer.from('FILE NAME '), fuji, Buffer.from('.BMP')])));
  assert.equal(await page.locator('#console-lines .text').first().textContent(), 'FILE NAME 富士山.BMP');
  assert.equal(await page.locator('#base-name-note').isHidden(), true);
  // BASE_table.c, UTF-8, is made from the file names in UTF-8.
  const folder = mkdtempSync(join(tmpdir(), 'bmptable-finish-'));
  try {
    writeFileSync(join(folder, '富士山.C'), native.table);
    spawnSync(nativeFinish, ['--quiet', '--', '富士山.C', '富士山_table.c'], { cwd: folder });
    assert.ok((await downloadFrom('#download-compile-ready')).bytes.equals(readFileSync(join(folder, '富士山_table.c'))));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
  for (const [name, missing, base, bytes] of [
    ['café.bmp', '"é"', 'caf_', Buffer.from('caf_')],
    ['Ⅹ月🗻.BMP', '"🗻"', 'Ⅹ月_', Buffer.from([0x87, 0x5d, 0x8c, 0x8e, 0x5f])],
  ]) {
    const replaced = runNative(`${base}.BMP`, bitmaps.fuji, bytes);
    await openBitmap(page, name, bitmaps.fuji);
    await expectSameAsNative(replaced);
    const note = await page.locator('#base-name-note').textContent();
    assert.ok(note.startsWith(`${missing} in the base name "${name.replace(/\.[^.]*$/, '')}" has no Shift-JIS form`), note);
    assert.ok(note.includes(`The page uses the base name "${base}" instead`) && note.includes(`rename the file ${base}${name.slice(name.lastIndexOf('.'))}`), note);
  }
});

test('BASE_table.c: the native bmptable-finish\'s bytes, UTF-8, LF, the note as a comment, and it compiles as C89 with the same entries in the same order', async () => {
  for (const [name, bitmap] of [['FUJI.BMP', bitmaps.fuji], ['ALL0.BMP', bitmaps.allIndexZero], ['NONE.BMP', bitmaps.noIndexZero], ['1up.BMP', bitmaps.fuji]]) {
    const native = runNative(name, bitmap);
    await openBitmap(page, name, bitmap);
    const file = await downloadFrom('#download-compile-ready');
    assert.ok(native.finished, 'the native bmptable-finish wrote no file');
    assert.ok(file.bytes.equals(native.finished), `${name}: the page's BASE_table.c differs from bmptable-finish's`);
    const text = new TextDecoder('utf-8', { fatal: true }).decode(file.bytes);
    assert.ok(!text.includes('\r'), 'LF line ends only');
    assert.ok(text.includes('/* bmptable\'s note: 配列サイズと末尾のカンマは手動で修正してください。 */'));
    const compiled = compiledEntries(file.bytes, native.base === '1up' ? 'bmp_1up_table' : `${native.base}_table`);
    const entries = tableEntries(native.table);
    assert.equal(compiled.count, entries.length);
    assert.deepEqual(compiled.entries, entries);
  }
  // No finished table, no compile-ready file.
  await openBitmap(page, 'Short.Bmp', bitmaps.endsEarly);
  assert.equal(await page.locator('#download-compile-ready').isDisabled(), true);
});

test('an empty file gets a message of its own', async () => {
  await openBitmap(page, 'EMPTY.BMP', Buffer.alloc(0));
  assert.equal(await page.locator('#results').isHidden(), true);
  assert.match(await page.locator('#notice').textContent(), /EMPTY\.BMP is empty.*holds no byte at all.*Save or download it again/s);
});

test('the same file opened again after an edit runs again', async () => {
  await openBitmap(page, 'EDIT.BMP', bitmaps.fuji);
  assert.equal((await shownRun()).count, 3390);
  // Chosen again under the same name, now every pixel index 0.
  await openBitmap(page, 'EDIT.BMP', bitmaps.allIndexZero);
  assert.equal((await shownRun()).count, 65536);
  assert.equal(await page.locator('#bitmap').inputValue(), '');
});

test('"Try the example" loads the bundled example', async () => {
  const native = runNative('FUJI.BMP', bitmaps.fuji);
  await context.setOffline(false);
  await afterNextRun(page, () => page.click('#example'));
  await context.setOffline(true);
  await expectSameAsNative(native);
});

test('several files at once: each converted and listed with its counts, all tables in one zip', async () => {
  const files = [
    { name: 'FUJI.BMP', bytes: bitmaps.fuji },
    { name: 'ALL0.BMP', bytes: bitmaps.allIndexZero },
    { name: 'rle8.bmp', bytes: bitmaps.compressed },
    { name: 'Short.Bmp', bytes: bitmaps.endsEarly },
  ];
  const natives = files.map(({ name, bytes }) => runNative(name, bytes));
  const others = [
    { name: 'OLD.C', bytes: natives[0].table, type: 'text/x-c', kind: 'table, drawn back', entries: '3,390' },
    { name: 'NOTHING.BMP', bytes: Buffer.alloc(0), kind: 'empty file', entries: '–' },
  ];
  await openFiles(page, [...files, ...others], { by: 'drop' });
  // What each status and "–" stand for, and which files the zip leaves out.
  const legend = await page.locator('#file-legend').textContent();
  assert.match(legend, /0: table\s+written/);
  assert.match(legend, /255: refused or failed,\s+no table/);
  assert.match(legend, /"–": none, as bmptable did not\s+run on the file/);
  assert.equal(await page.locator('#zip-left-out').textContent(),
    'Not in the zip: rle8.bmp (no table); Short.Bmp (no table); OLD.C (table, drawn back); NOTHING.BMP (empty file).');
  const rows = await page.locator('#file-list tbody tr').evaluateAll((items) => items.map((row) => [...row.cells].map((cell) => cell.textContent)));
  const listed = rows.slice(-(files.length + others.length));
  files.forEach(({ name }, index) => {
    const row = listed[index];
    assert.deepEqual(row.slice(0, 3), [name, 'bitmap', String(natives[index].status)]);
    const entries = natives[index].table?.length ? tableEntries(natives[index].table).length : 0;
    assert.equal(Number(row[3].replace(/\D/g, '')), entries, `${name}: ${row.join(' | ')}`);
  });
  others.forEach(({ name, kind, entries }, index) => assert.deepEqual(listed[files.length + index], [name, kind, '–', entries]));
  // Picked in the list, a file is shown again.
  await page.locator('#file-list button', { hasText: 'FUJI.BMP' }).last().click();
  assert.equal((await shownRun()).count, 3390);
  const zip = await downloadFrom('#download-zip');
  assert.match(zip.name, /\.zip$/);
  const inside = unzipSync(new Uint8Array(zip.bytes));
  for (const native of natives) {
    if (!native.table?.length) {
      assert.ok(!(`${native.base}.C` in inside), `${native.base}.C, no table, is in the zip`);
      continue;
    }
    assert.ok(Buffer.from(inside[`${native.base}.C`]).equals(native.table), `${native.base}.C in the zip`);
    assert.equal(`${native.base}_table.c` in inside, native.status === 0, `${native.base}_table.c in the zip`);
  }
  // The one shown still downloads alone, and one file opened after them is
  // no list.
  assert.ok((await downloadTable()).bytes.equals(natives[0].table));
  await openBitmap(page, 'FUJI.BMP', bitmaps.fuji);
  assert.equal(await page.locator('#files').isHidden(), true);
});

test('a BASE.C opened on the page is drawn back, with its count and the lines that are no entry', async () => {
  const native = runNative('FUJI.BMP', bitmaps.fuji);
  await openFiles(page, [{ name: 'FUJI.C', bytes: native.table, type: 'text/x-c' }]);
  const drawn = async () => page.evaluate(() => {
    const canvas = document.querySelector('#readback-picture');
    const pixels = canvas.getContext('2d').getImageData(0, 0, 256, 256).data;
    const marking = getComputedStyle(document.querySelector('.swatch.selected')).backgroundColor.match(/\d+/g).map(Number);
    const marked = [];
    for (let at = 0; at < pixels.length; at += 4) {
      if (pixels[at] === marking[0] && pixels[at + 1] === marking[1] && pixels[at + 2] === marking[2]) marked.push(at / 4);
    }
    return {
      marked,
      count: Number(document.querySelector('#readback-count').textContent.replace(/\D/g, '')),
      others: [...document.querySelectorAll('#readback-others li')].map((item) => item.textContent),
    };
  });
  const entries = tableEntries(native.table);
  let shown = await drawn();
  assert.equal(shown.count, entries.length);
  assert.deepEqual(shown.marked, [...entries].sort((a, b) => a - b));
  assert.deepEqual(shown.others, []);
  // Edited by hand, with LF line ends: a stray line, an entry out of range.
  const edited = native.table.toString('latin1').replace(/\r\n/g, '\n').replace('{ 81,249},\n', '{ 81,249},\nint oops;\n{300, 12},\n');
  await openFiles(page, [{ name: 'EDITED.C', bytes: Buffer.from(edited, 'latin1'), type: 'text/x-c' }], { by: 'drop' });
  shown = await drawn();
  assert.equal(shown.count, entries.length);
  assert.deepEqual(shown.others, ['line 5: int oops;', 'line 6: {300, 12},']);
});

test('opened from disk: bmptable.html works with no server; the folder\'s index.html says how to serve it', async () => {
  const local = await newPage(browser);
  try {
    local.on('pageerror', (error) => pageErrors.push(`bmptable.html: ${error.message}`));
    await local.goto(pathToFileURL(singleFilePage).href);
    await local.locator('#page-state', { hasText: 'Ready' }).waitFor();
    // Its preparation core is inline too.
    assert.doesNotMatch(await local.locator('#page-state').textContent(), /cannot be prepared/);
    await local.click('#example');
    await local.locator('#page-state', { hasText: 'Converted FUJI.BMP: exit status 0.' }).waitFor();
    assert.equal(Number((await local.locator('#entry-count').textContent()).replace(/\D/g, '')), 3390);

    await local.goto(pathToFileURL(join(webDir, 'index.html')).href);
    await local.locator('#load-help').waitFor({ state: 'visible' });
    assert.match(await local.locator('#load-help').textContent(), /python3 -m http\.server.*bmptable\.html/s);
  } finally {
    await local.close();
  }
});

test('when the program cannot be loaded, the page says so and how to serve it', async () => {
  const broken = await servePage({ missing: ['/bmptable.wasm'] });
  const local = await newPage(browser);
  try {
    await local.goto(broken.url);
    await local.locator('#page-state', { hasText: 'could not be loaded' }).waitFor();
    const said = await local.locator('#page-state').textContent();
    assert.match(said, /bmptable\.wasm/);
    assert.match(said, /python3 -m http\.server/);
    assert.doesNotMatch(said, /Failed to fetch/);
  } finally {
    await local.close();
    await broken.close();
  }
});

// Pictures made by Pillow (Debian: python3-pil), each as { name, bytes,
// type }; null when Pillow is missing.
function pillowPictures() {
  const folder = mkdtempSync(join(tmpdir(), 'bmptable-pictures-'));
  try {
    const made = spawnSync('/usr/bin/python3', ['-c', `
from PIL import Image
# A sprite: a red disc, a half-transparent grey band, a transparent ground.
sprite = Image.new('RGBA', (40, 30), (0, 0, 0, 0))
for x in range(40):
    for y in range(30):
        if (x - 20) ** 2 + (y - 15) ** 2 < 120: sprite.putpixel((x, y), (200, 30, 30, 255))
        elif x < 5: sprite.putpixel((x, y), (10, 10, 10, 100))
        elif y > 25: sprite.putpixel((x, y), (90, 90, 90, 255))
sprite.save('sprite.png')
# A drawing larger than the square, white first in its palette.
drawing = Image.new('RGB', (512, 400), (255, 255, 255))
for x in range(512):
    for y in range(400):
        if (x // 16 + y // 16) % 3 == 0 or x == y: drawing.putpixel((x, y), (20, 20, 60))
drawing.convert('P', palette=Image.ADAPTIVE, colors=2).save('drawing.png')
# A 24-bit BMP of greys.
greys = Image.new('RGB', (100, 60))
for x in range(100):
    for y in range(60): greys.putpixel((x, y), (x * 2 + y, x * 2 + y, x * 2 + y))
greys.save('greys.bmp')
`], { cwd: folder, encoding: 'utf8' });
    if (made.status !== 0) return null;
    return [
      { name: 'sprite.png', type: 'image/png' },
      { name: 'drawing.png', type: 'image/png' },
      { name: 'greys.bmp', type: 'image/bmp' },
    ].map((picture) => ({ ...picture, bytes: readFileSync(join(folder, picture.name)) }));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// The name bmptable-prepare is given the picture by, on the page as here:
// its own, or in a folder of its own when BASE.BMP would be the picture
// itself (a BMP that bmptable refused, prepared); cannot fail.
const baseOf = (name) => name.replace(/\.[^.]*$/, '');
const pictureWord = (name) => (name.toUpperCase() === `${baseOf(name)}.BMP`.toUpperCase() ? `original/${name}` : name);

// What bmptable-prepare makes of the picture with the options, run as a
// user would in a scratch folder: { status, messages, bitmap }, its lines on
// standard error and BASE.BMP (null when not written). Throws when it
// cannot be started.
function runPrepareCommand(picture, options) {
  const folder = mkdtempSync(join(tmpdir(), 'bmptable-prepare-'));
  try {
    const word = pictureWord(picture.name);
    if (word !== picture.name) mkdirSync(join(folder, 'original'));
    writeFileSync(join(folder, word), picture.bytes);
    const base = baseOf(picture.name);
    const run = spawnSync(nativePrepare, [...options, '--', word, base], { cwd: folder, encoding: 'utf8' });
    if (run.error) throw run.error;
    const bitmap = join(folder, `${base}.BMP`);
    return { status: run.status, messages: run.stderr.split('\n').filter(Boolean), bitmap: existsSync(bitmap) ? readFileSync(bitmap) : null };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// BASE.BMP as bmptable-prepare makes it from the picture with the options;
// throws when it fails.
function preparedByCommand(picture, options) {
  const run = runPrepareCommand(picture, options);
  if (run.status !== 0) throw new Error(`bmptable-prepare ${options.join(' ')} ${picture.name}: ${run.messages.join('\n')}`);
  return run.bitmap;
}

// bmptable-prepare's lines as the page shows them: its report, then its
// warnings.
const shownPreparation = () => page.evaluate(() => [...document.querySelectorAll('#prepare-report p, #prepare-advice p')].map((line) => line.textContent));

// Checks the page's preparation of picture, shown last, against
// bmptable-prepare's with the options: the same BASE.BMP, byte for byte,
// and the same messages; and bmptable's run on it against the native one.
async function expectPreparedAsCommand(picture, options) {
  const expected = runPrepareCommand(picture, options);
  const what = `${picture.name} ${options.join(' ')}`;
  assert.deepEqual(await shownPreparation(), expected.messages, `${what}: the messages`);
  if (expected.status !== 0) {
    // Refused with these options: nothing to download, nor a run shown.
    assert.equal(await page.locator('#download-bitmap').isDisabled(), true);
    assert.equal(await page.locator('#results').isHidden(), true);
    return;
  }
  const bitmap = await downloadFrom('#download-bitmap');
  assert.equal(bitmap.name, `${baseOf(picture.name)}.BMP`);
  assert.ok(bitmap.bytes.equals(expected.bitmap), `${what}: the page's BASE.BMP differs from bmptable-prepare's`);
  await expectSameAsNative(runNative(bitmap.name, expected.bitmap));
}

// Sets the preparation controls as a user would, and waits for the run
// they make (with run false, when no picture is shown, for none).
function setControls({ threshold = 50, invert = false, background = 'white', dither = 'none', rotate = '0', flip = '', fit = false, stretch = '', placement = 'top-left', x = 0, y = 0, trim = false, opaque = false }, { run = true } = {}) {
  return (run ? (action) => afterNextRun(page, action) : (action) => action())(() => page.evaluate((values) => {
    for (const name of ['invert', 'fit', 'trim', 'opaque']) document.getElementById(name).checked = values[name];
    for (const name of ['background', 'dither', 'rotate', 'flip', 'stretch']) document.getElementById(name).value = values[name];
    document.getElementById('placement').value = values.placement;
    document.getElementById('at-x').value = values.x;
    document.getElementById('at-y').value = values.y;
    document.getElementById('threshold').value = values.threshold;
    document.getElementById('threshold').dispatchEvent(new Event('input', { bubbles: true }));
  }, { threshold, invert, background, dither, rotate, flip, fit, stretch, placement, x, y, trim, opaque }));
}

const pictures = pillowPictures();
test('a picture is prepared on the page: the same BASE.BMP as bmptable-prepare\'s, with the live controls', { skip: pictures === null ? 'no Pillow (Debian: python3-pil)' : (!existsSync(nativePrepare) && `no ${nativePrepare} (its picture libraries)`) }, async () => {
  const optionSets = [
    [{}, []],
    [{ threshold: 30, invert: true }, ['--threshold=30', '--invert']],
    [{ dither: 'floyd-steinberg', placement: 'center' }, ['--dither', '--center']],
    [{ fit: true, placement: 'at', x: 100, y: 50 }, ['--fit', '--at=100,50']],
  ];
  // The transforms, on the first picture (the sprite, which has transparent
  // pixels) and the last (the greys), to keep the test's time.
  const transformSets = [
    [{ dither: 'atkinson', threshold: 60 }, ['--dither=atkinson', '--threshold=60']],
    [{ dither: 'bayer', invert: true }, ['--dither=bayer', '--invert']],
    [{ background: 'black' }, ['--background=black']],
    [{ rotate: '90', flip: 'h' }, ['--rotate=90', '--flip=h']],
    [{ rotate: '270', flip: 'hv', placement: 'center' }, ['--rotate=270', '--flip=hv', '--center']],
    [{ rotate: '180', flip: 'v' }, ['--rotate=180', '--flip=v']],
    [{ stretch: 'both', dither: 'atkinson' }, ['--stretch', '--dither=atkinson']],
    [{ stretch: 'width', fit: true }, ['--stretch-width']],
    [{ stretch: 'height', placement: 'center' }, ['--stretch-height', '--center']],
    [{ trim: true, rotate: '90', fit: true }, ['--rotate=90', '--fit', '--trim']],
  ];
  // Opaque takes a picture with transparent pixels: the sprite's.
  const shapeSets = [
    [{ opaque: true, background: 'black', placement: 'center' }, ['--background=black', '--center', '--opaque']],
  ];
  for (const picture of pictures) {
    await openFiles(page, [picture]);
    if (picture.type === 'image/bmp') {
      // A BMP goes to bmptable first; this one it reads with warnings, and
      // the page offers to prepare it.
      await afterNextRun(page, () => page.click('#prepare-refused'));
    }
    assert.equal(await page.locator('#prepare').isVisible(), true, `${picture.name}: the preparation shown`);
    const sets = picture === pictures[1] ? optionSets : [...optionSets, ...(picture === pictures[0] ? shapeSets : []), ...transformSets];
    for (const [controls, options] of sets) {
      await setControls(controls);
      await expectPreparedAsCommand(picture, options);
    }
  }
  await setControls({});
  // A control moved by hand prepares the picture again.
  await afterNextRun(page, () => page.check('#invert'));
  assert.ok((await downloadFrom('#download-bitmap')).bytes.equals(preparedByCommand(pictures.at(-1), ['--invert'])));
  // Its run must be over before the next test opens a file of its own.
  await afterNextRun(page, () => page.uncheck('#invert'));
});

test('settings carried to the next pictures are shown as carried, kept with each picture, and reset on request', { skip: pictures === null ? 'no Pillow (Debian: python3-pil)' : (!existsSync(nativePrepare) && `no ${nativePrepare} (its picture libraries)`) }, async () => {
  const [sprite, drawing] = pictures;
  const carried = () => page.evaluate(() => (document.getElementById('prepare-carried').hidden ? '' : document.getElementById('prepare-carried-text').textContent));
  await openFiles(page, [sprite]);
  assert.equal(await carried(), '');
  await setControls({ threshold: 30, invert: true });
  assert.equal(await carried(), '', 'set by hand, nothing is carried');
  // The next two, opened together, are prepared with them, which they say.
  await openFiles(page, [sprite, drawing]);
  assert.equal(await carried(), `Carried from ${sprite.name}, where they were set: Threshold 30 %, Invert. This picture was prepared with them, not with the defaults.`);
  assert.ok((await downloadFrom('#download-bitmap')).bytes.equals(preparedByCommand(drawing, ['--threshold=30', '--invert'])));
  // Set again for the drawing, then the sprite shown: its own settings come back.
  await setControls({ threshold: 70 });
  assert.equal(await carried(), '');
  await page.locator('#file-list button', { hasText: sprite.name }).last().click();
  assert.equal(await page.locator('#threshold').inputValue(), '30');
  assert.match(await carried(), /^Carried from sprite\.png, where they were set: Threshold 30 %, Invert\./);
  await page.locator('#file-list button', { hasText: drawing.name }).last().click();
  assert.equal(await page.locator('#threshold').inputValue(), '70');
  // Reset: the defaults, and the picture prepared again with them.
  await page.locator('#file-list button', { hasText: sprite.name }).last().click();
  await afterNextRun(page, () => page.click('#prepare-reset'));
  assert.equal(await carried(), '');
  assert.equal(await page.locator('#invert').isChecked(), false);
  assert.ok((await downloadFrom('#download-bitmap')).bytes.equals(preparedByCommand(sprite, [])));
});

// The pictures of bmptable-prepare's own tests, made by ImageMagick and
// netpbm in a scratch folder, each { name, bytes, options }, the option sets
// it is prepared with: every format the command line reads (PNG of 8 and 16
// bits, semi-transparent colours near the threshold, an icon's anti-aliased
// edges, JPEG baseline, progressive, large and in each EXIF orientation,
// GIF, ICO, every Netpbm kind, BMP), those only some builds read (WebP,
// TIFF, SVG, XPM) and two files that are no picture to be read. Null, with
// why, when a tool is missing.
function commandLinePictures() {
  const folder = mkdtempSync(join(tmpdir(), 'bmptable-pictures-'));
  const shell = (script) => spawnSync('/bin/sh', ['-c', script], { cwd: folder, encoding: 'utf8' });
  try {
    const made = shell(`set -e
convert -size 300x200 gradient:red-blue -fill black -draw "circle 150 100 150 40" drawing.png
convert -size 256x200 gradient:"rgba(40,40,40,0.9)"-"rgba(220,220,220,0.2)" -fill "rgba(120,120,120,0.55)" -draw "circle 128 100 128 30" semi.png
convert -size 256x200 xc:none -fill "rgba(126,126,126,0.5)" -draw "rectangle 0,0 127,99" -fill "rgba(130,130,130,0.51)" -draw "rectangle 128,0 255,99" -fill "rgba(0,0,0,0.49)" -draw "rectangle 0,100 127,199" -fill "rgba(250,250,250,0.52)" -draw "rectangle 128,100 255,199" near.png
convert -size 64x64 xc:none -fill "#202020" -draw "circle 32,32 32,6" -fill none -stroke "#c03030" -strokewidth 3 -draw "line 4,60 60,4" icon.png
convert drawing.png -depth 16 deep.png
convert -seed 7 -size 640x480 plasma:fractal -quality 85 photo.jpg
convert photo.jpg -interlace JPEG -colorspace Gray progressive.jpg
convert -seed 3 -size 2400x1800 plasma:fractal -quality 80 large.jpg
convert -size 120x80 xc:"#fafafa" -fill black -draw "rectangle 0,0 39,19" -fill "#141414" -draw "rectangle 61,51 99,69" -quality 95 upright.jpg
for o in TopRight BottomRight BottomLeft LeftTop RightTop RightBottom LeftBottom; do convert upright.jpg -orient $o orient-$o.jpg; done
convert drawing.png -transparent black -colors 16 palette.gif
convert icon.png -define icon:auto-resize=48,32,16 icon.ico
convert drawing.png -monochrome bits.pbm
convert drawing.png -colorspace Gray grey.pgm
convert drawing.png -depth 16 colour.ppm
pngtopam -alphapam icon.png > icon-alpha.pam
convert semi.png alpha.pam
convert drawing.png -type Palette picture.bmp
convert drawing.png -type TrueColor true.bmp
head -c 700 drawing.png > broken.png
printf 'not a picture\n' > text.txt
convert drawing.png -colors 16 drawing.xpm
convert drawing.png drawing.tiff
printf '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30"><rect width="20" height="30"/></svg>\n' > drawing.svg
convert drawing.png drawing.webp || cwebp -quiet drawing.png -o drawing.webp
`);
    if (made.status !== 0) return { missing: `ImageMagick or netpbm could not make the pictures (Debian: imagemagick, netpbm, webp): ${made.stderr}` };
    const sets = {
      plain: [[{}, []]],
      // Options the program refuses for this picture, then ones it takes.
      refused: [[{ opaque: true }, ['--opaque']], [{}, []]],
      drawing: [[{}, []], [{ dither: 'floyd-steinberg', threshold: 40, placement: 'center' }, ['--threshold=40', '--dither=floyd-steinberg', '--center']],
        [{ invert: true, fit: true, placement: 'at', x: 10, y: 20 }, ['--invert', '--fit', '--at=10,20']]],
      alpha: [[{}, []], [{ threshold: 49 }, ['--threshold=49']], [{ threshold: 51, background: 'black' }, ['--threshold=51', '--background=black']],
        [{ opaque: true, placement: 'center' }, ['--center', '--opaque']], [{ dither: 'atkinson' }, ['--dither=atkinson']]],
      photo: [[{}, []], [{ dither: 'floyd-steinberg' }, ['--dither=floyd-steinberg']], [{ dither: 'bayer', trim: true }, ['--dither=bayer', '--trim']],
        [{ stretch: 'both' }, ['--stretch']]],
    };
    const names = {
      'drawing.png': sets.drawing, 'semi.png': sets.alpha, 'near.png': sets.alpha, 'icon.png': sets.alpha, 'deep.png': sets.refused,
      'photo.jpg': sets.photo, 'progressive.jpg': sets.plain, 'large.jpg': sets.photo, 'upright.jpg': sets.plain,
      ...Object.fromEntries(['TopRight', 'BottomRight', 'BottomLeft', 'LeftTop', 'RightTop', 'RightBottom', 'LeftBottom'].map((o) => [`orient-${o}.jpg`, sets.plain])),
      'palette.gif': sets.drawing, 'icon.ico': sets.alpha, 'bits.pbm': sets.drawing, 'grey.pgm': sets.plain, 'colour.ppm': sets.plain,
      'icon-alpha.pam': sets.alpha, 'alpha.pam': sets.plain, 'picture.bmp': sets.drawing, 'true.bmp': sets.plain,
      'broken.png': sets.plain, 'text.txt': sets.plain,
      'drawing.xpm': sets.plain, 'drawing.tiff': sets.plain, 'drawing.svg': sets.plain, 'drawing.webp': sets.plain,
    };
    return { pictures: Object.entries(names).map(([name, options]) => ({ name, options, bytes: readFileSync(join(folder, name)) })) };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// What the formats named in the module's --help, run under node as the
// command, are: "PNG, JPEG, ... or XPM"; throws when it cannot be run.
function moduleFormats() {
  const helper = fileURLToPath(new URL('../support/prepare-under-node.mjs', import.meta.url));
  const run = spawnSync(process.execPath, ['--no-experimental-fetch', helper, join(webDir, 'prepare.js'), '--help', helper, 'BASE'], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`the module's --help: ${run.stderr}`);
  return run.stdout.replace(/\s+/g, ' ').match(/Turn PICTURE \(([^;]*);/)[1];
}

// Whether a failure line names a format this build does not read, with
// the command that converts it; cannot fail.
const notBuilt = /, which this build of bmptable-prepare does not read; convert it first: /;
// The formats a build reads, which the line on a file that is no picture
// names, differ between builds.
const sameFormats = (line) => line.replace(/\(it reads [^)]*\)/, '(it reads FORMATS)');

const commandLine = commandLinePictures();
test('every picture bmptable-prepare\'s tests read, prepared on the page with the live controls: its BASE.BMP and messages, byte for byte; a format the module lacks refused in its words', { skip: commandLine.missing ?? (!existsSync(nativePrepare) && `no ${nativePrepare} (its picture libraries)`) }, async () => {
  const formats = moduleFormats();
  for (const picture of commandLine.pictures) {
    await openFiles(page, [{ ...picture, type: 'application/octet-stream' }]);
    // A BMP goes to bmptable first, which offers to prepare it.
    if (await page.locator('#prepare-refused').isVisible()) await afterNextRun(page, () => page.click('#prepare-refused'));
    const native = runPrepareCommand(picture, []);
    if (native.status !== 0 || !(await page.locator('#prepare').isVisible())) {
      // Not prepared: the page's notice is the program's own failure.
      const notice = await page.locator('#notice-text').textContent();
      assert.equal(await page.locator('#notice').isVisible(), true, `${picture.name}: ${native.messages.join('\n')}`);
      const lines = notice.split('\n');
      if (native.status === 0) {
        assert.match(notice, notBuilt, `${picture.name}: read natively, refused on the page`);
        assert.doesNotMatch(formats, new RegExp(`\\b${picture.name.split('.').pop()}\\b`, 'i'), `${picture.name}: the module says it reads it (${formats})`);
      } else assert.deepEqual(lines.map(sameFormats), native.messages.map(sameFormats), `${picture.name}: the failure`);
      continue;
    }
    for (const [controls, options] of picture.options) {
      await setControls(controls);
      await expectPreparedAsCommand(picture, options);
    }
    await setControls({});
  }
});

// An animation of three frames, each a black square at another place on
// white, saved by Pillow as a GIF that stores only what changes; a white
// logo on a transparent ground; a black drawing on white. Null when Pillow
// is missing.
function pillowAnimationAndLogos() {
  const folder = mkdtempSync(join(tmpdir(), 'bmptable-frames-'));
  try {
    const made = spawnSync('/usr/bin/python3', ['-c', `
from PIL import Image, ImageDraw
frames = []
for n in range(3):
    frame = Image.new('L', (60, 40), 255)
    ImageDraw.Draw(frame).rectangle((5 + n * 15, 5 + n * 5, 20 + n * 15, 20 + n * 5), fill=0)
    frames.append(frame)
frames[0].save('anim.gif', save_all=True, append_images=frames[1:], duration=100, loop=0)
logo = Image.new('RGBA', (80, 60), (0, 0, 0, 0))
ImageDraw.Draw(logo).ellipse((10, 5, 70, 55), fill=(250, 250, 250, 255))
logo.save('logo.png')
drawing = Image.new('RGB', (80, 60), (255, 255, 255))
ImageDraw.Draw(drawing).line((5, 5, 75, 55), fill=(0, 0, 0), width=3)
drawing.save('lines.png')
`], { cwd: folder, encoding: 'utf8' });
    if (made.status !== 0) return null;
    return ['anim.gif', 'logo.png', 'lines.png'].map((name) => ({ name, type: name.endsWith('.gif') ? 'image/gif' : 'image/png', bytes: readFileSync(join(folder, name)) }));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

const animationAndLogos = pillowAnimationAndLogos();
const animationSkip = animationAndLogos === null ? 'no Pillow (Debian: python3-pil)' : (!existsSync(nativePrepare) && `no ${nativePrepare} (its picture libraries)`);
test('an animation: each frame chosen, and every frame in one zip, as bmptable-prepare --frame and --frames make them', { skip: animationSkip }, async () => {
  const [animation] = animationAndLogos;
  await openFiles(page, [animation]);
  assert.equal(await page.locator('#frame-control').isVisible(), true);
  assert.equal(await page.locator('#frame-count').textContent(), 'of 3');
  const expected = [1, 2, 3].map((frame) => preparedByCommand(animation, [`--frame=${frame}`]));
  assert.notDeepEqual(expected[1], expected[2], 'the frames differ');
  for (const frame of [3, 1, 2]) {
    await afterNextRun(page, () => page.fill('#frame', String(frame)));
    await expectPreparedAsCommand(animation, frame > 1 ? [`--frame=${frame}`] : []);
  }
  const zip = await downloadFrom('#download-frames');
  assert.equal(zip.name, 'anim-frames.zip');
  const files = unzipSync(new Uint8Array(zip.bytes));
  assert.deepEqual(Object.keys(files), ['anim01.BMP', 'anim02.BMP', 'anim03.BMP']);
  Object.values(files).forEach((bytes, frame) => assert.ok(Buffer.from(bytes).equals(expected[frame]), `anim0${frame + 1}.BMP`));
  // A picture of one frame shows no Frame control.
  await openFiles(page, [animationAndLogos[2]]);
  assert.equal(await page.locator('#frame-control').isVisible(), false);
  assert.equal(await page.locator('#download-frames').isVisible(), false);
});

test('the page gives bmptable-prepare\'s advice in its words: for a light logo on a transparent ground, none for a plain drawing', { skip: animationSkip }, async () => {
  const [, logo, drawing] = animationAndLogos;
  await openFiles(page, [logo]);
  await setControls({});
  await expectPreparedAsCommand(logo, []);
  // The advice, then the warning that the table is empty.
  const advice = await page.locator('#prepare-advice p').allTextContents();
  assert.equal(advice.length, 2, advice.join('\n'));
  assert.match(advice[1], /warning: no ink at all, so logo\.C will hold an empty table/);
  assert.match(advice[0], /^bmptable-prepare: warning: no ink: the picture is light on a transparent ground; --(invert|opaque) .*: bmptable-prepare --force --(invert|opaque) logo\.png logo$/);
  // The command it names makes ink.
  const mended = runPrepareCommand(logo, [advice[0].match(/--(invert|opaque) logo/)[0].split(' ')[0]]);
  assert.ok(!mended.messages.some((line) => line.includes('warning: no ink')), mended.messages.join('\n'));
  await openFiles(page, [drawing]);
  await expectPreparedAsCommand(drawing, []);
  assert.deepEqual(await page.locator('#prepare-advice p').allTextContents(), []);
});

test('a file that is no picture is named in bmptable-prepare\'s words; a BMP bmptable refuses is prepared from itself, its original kept aside', async () => {
  const html = { name: 'page.png', bytes: Buffer.from('<!DOCTYPE html><html><body>not a picture</body></html>'), type: 'image/png' };
  await openFiles(page, [html]);
  assert.equal(await page.locator('#notice-text').textContent(), runPrepareCommand(html, []).messages.join('\n'));
  assert.match(await page.locator('#notice-text').textContent(), /^bmptable-prepare: page\.png: .*HTML/);

  await openBitmap(page, 'rle8.bmp', bitmaps.compressed);
  assert.match(await page.locator('#status-meaning').textContent(), /refused the bitmap at its compression check \(biCompression 1, not 0\)/);
  await setControls({}, { run: false });
  await afterNextRun(page, () => page.click('#prepare-refused'));
  // Prepared: a bitmap bmptable reads without a warning, read by
  // bmptable-prepare as original/rle8.bmp, as the command line would need.
  await expectPreparedAsCommand({ name: 'rle8.bmp', bytes: bitmaps.compressed }, []);
  assert.equal((await shownRun()).lines.length, reportLineCount);
  assert.match((await shownPreparation())[0], /^bmptable-prepare: read original\/rle8\.bmp: BMP/);
});

test('a Japanese file name: bmptable-prepare\'s messages name it in UTF-8, bmptable\'s report and BASE.C in Shift-JIS', { skip: commandLine.missing ?? (!existsSync(nativePrepare) && `no ${nativePrepare} (its picture libraries)`) }, async () => {
  const drawing = commandLine.pictures.find((picture) => picture.name === 'drawing.png');
  const fuji = { name: '富士山.png', bytes: drawing.bytes, type: 'image/png' };
  await openFiles(page, [fuji]);
  await setControls({});
  const prepared = runPrepareCommand(fuji, []);
  assert.ok(prepared.messages.includes('bmptable-prepare: wrote 富士山.BMP'), prepared.messages.join('\n'));
  const sjis = Buffer.from([0x95, 0x78, 0x8e, 0x6d, 0x8e, 0x52]);
  const native = runNative('富士山.BMP', prepared.bitmap, sjis);
  assert.ok(native.console.subarray(0, 20).equals(Buffer.concat([Buffer.from('FILE NAME '), sjis, Buffer.from('.BMP')])));
  assert.ok(native.table.includes(sjis), 'BASE.C names the table in Shift-JIS');
  assert.deepEqual(await shownPreparation(), prepared.messages);
  await expectSameAsNative(native);
});

test('a picture named NAME.bmp.png is prepared as NAME.BMP, a base name without .BMP as bmptable-prepare asks', { skip: commandLine.missing ?? (!existsSync(nativePrepare) && `no ${nativePrepare} (its picture libraries)`) }, async () => {
  const drawing = commandLine.pictures.find((picture) => picture.name === 'drawing.png');
  await openFiles(page, [{ name: 'scan.bmp.png', bytes: drawing.bytes, type: 'image/png' }]);
  await setControls({});
  assert.ok((await shownPreparation()).includes('bmptable-prepare: wrote scan.BMP'));
  assert.equal((await downloadFrom('#download-bitmap')).name, 'scan.BMP');
  assert.equal(await page.locator('#console-lines .text').first().textContent(), 'FILE NAME scan.BMP');
});

test('the page asked for its own files only, and nothing went wrong in it', () => {
  const asked = [...new Set(server.requested)].filter((path) => !filesOnDemand.includes(path));
  assert.deepEqual(asked.sort(), [...pageFiles].sort());
  assert.deepEqual(pageErrors, []);
});
