// The web page in headless Chromium: for bitmaps of every kind, what it shows
// and what it downloads must be what the native program prints and writes.
// Exits with status 77, skipped, when Chromium, playwright-core, the built
// page or the native program is missing.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';

import * as bitmaps from './bitmaps.mjs';
import { launchBrowser, missingTool, openBitmap, runNative, servePage, skippedStatus } from './harness.mjs';

const missing = await missingTool();
if (missing) {
  console.log(`skipped: ${missing}`);
  process.exit(skippedStatus);
}

const shiftJis = new TextDecoder('shift_jis', { fatal: true });
const reportLineCount = 5;
const pictureScale = 2;
const pageFiles = ['/', '/page.css', '/icon.svg', '/bmptable.js', '/page.js', '/bmptable.wasm'];

let server;
let browser;
let context;
let page;
const pageErrors = [];

before(async () => {
  server = await servePage();
  browser = await launchBrowser();
  context = await browser.newContext();
  page = await context.newPage();
  page.on('pageerror', (error) => pageErrors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') pageErrors.push(message.text());
  });
  await page.goto(server.url);
  await page.locator('#page-state', { hasText: 'Ready' }).waitFor();
  // Loaded, the page needs no network: every run below happens offline.
  await context.setOffline(true);
});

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
      downloadDisabled: document.querySelector('#download').disabled,
    };
  });
}

// The file the download button gives: its name and bytes; rejects when no
// download comes within playwright's timeout.
async function downloadTable() {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
  return { name: download.suggestedFilename(), bytes: readFileSync(await download.path()) };
}

// Checks the page's last run against the native program's run on the same
// file; fails the test at the first difference.
async function expectSameAsNative(native) {
  const shown = await shownRun();
  assert.equal(shown.lines.map((line) => `${line.text}\r\n`).join(''), shiftJis.decode(native.console));
  shown.lines.forEach((line, index) => {
    const isMessage = index >= reportLineCount;
    assert.equal(line.marked, isMessage, `line ${index + 1} "${line.text}" marked: ${line.marked}`);
    assert.equal(line.explanation !== '', isMessage, `line ${index + 1} "${line.text}" explained: "${line.explanation}"`);
  });
  assert.equal(shown.status, native.status);
  assert.match(shown.meaning, native.status === 0 ? /^success/ : /^failure/);
  assert.ok(shown.drawnWidth >= pictureScale, `picture drawn at ${shown.drawnWidth} x`);

  if (native.table === null) {
    // A failed run writes no table, and the page offers none.
    assert.notEqual(native.status, 0);
    assert.equal(shown.tableHead, '');
    assert.ok(shown.downloadDisabled, 'a download offered after a failed run');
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
  const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Enter')]);
  assert.ok(readFileSync(await download.path()).equals(native.table));
  // Every control has a label.
  assert.equal(await page.locator('#bitmap').getAttribute('id'), await page.locator('label').first().getAttribute('for'));
  assert.match(await page.locator('#download').textContent(), /Download FUJI\.C/);
});

test('on a narrow screen the page does not overflow sideways', async () => {
  await page.setViewportSize({ width: 360, height: 740 });
  const widths = await page.evaluate(() => ({
    page: document.documentElement.scrollWidth,
    view: document.documentElement.clientWidth,
    picker: document.querySelector('#bitmap').getBoundingClientRect().right,
    button: document.querySelector('#download').getBoundingClientRect().right,
  }));
  assert.ok(widths.page <= widths.view, `page ${widths.page} px wide in a ${widths.view} px view`);
  assert.ok(widths.picker <= widths.view && widths.button <= widths.view, JSON.stringify(widths));
});

test('the page asked for its own files only, and nothing went wrong in it', () => {
  assert.deepEqual([...new Set(server.requested)].sort(), [...pageFiles].sort());
  assert.deepEqual(pageErrors, []);
});
