// What the page's tests and its screenshot share: the built page served from
// 127.0.0.1, Debian's Chromium driven by playwright-core, and the native
// program run on the same bitmaps.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';

const sourceDir = fileURLToPath(new URL('../..', import.meta.url));
export const webDir = process.env.BMPTABLE_WEB_DIR ?? join(sourceDir, 'build-wasm/web');
export const nativeProgram = process.env.BMPTABLE_NATIVE ?? join(sourceDir, 'build-wasm/native/bmptable');
export const nativePrepare = process.env.BMPTABLE_NATIVE_PREPARE ?? join(sourceDir, 'build-wasm/native/bmptable-prepare');
export const nativeFinish = process.env.BMPTABLE_NATIVE_FINISH ?? join(sourceDir, 'build-wasm/native/bmptable-finish');
export const singleFilePage = process.env.BMPTABLE_SINGLE_FILE ?? join(sourceDir, 'build-wasm/bmptable.html');
const chromiumPath = process.env.CHROMIUM ?? '/usr/bin/chromium';

// The status by which ctest counts a test as skipped.
export const skippedStatus = 77;

// Why the page cannot be tested here, or null when everything is there;
// cannot fail.
export async function missingTool({ needNative = true } = {}) {
  if (!existsSync(chromiumPath)) return `no Chromium at ${chromiumPath} (Debian: chromium)`;
  try {
    await import('playwright-core');
  } catch {
    return 'playwright-core is not installed (npm ci in the source folder)';
  }
  if (!existsSync(join(webDir, 'bmptable.wasm'))) return `no built page in ${webDir} (cmake --build --preset wasm)`;
  if (needNative && !existsSync(nativeProgram)) return `no native bmptable at ${nativeProgram} (cmake --build --preset wasm)`;
  return null;
}

const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
  '.bmp': 'image/bmp',
};

// Serves the page's folder on a free port of 127.0.0.1, and what answer
// answers (given the request, the response and the path, it gives true when
// it has answered); gives its address and the list of paths asked for, or
// fails when the port cannot be had.
export async function servePage({ missing = [], answer = () => false } = {}) {
  const requested = [];
  const server = createServer((request, response) => {
    const path = new URL(request.url, 'http://127.0.0.1').pathname;
    requested.push(path);
    if (answer(request, response, path)) return;
    const file = normalize(join(webDir, path === '/' ? 'index.html' : path));
    const type = contentTypes[extname(file).toLowerCase()];
    if (!file.startsWith(webDir) || !existsSync(file) || !type || missing.includes(path)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': type }).end(readFileSync(file));
  });
  await new Promise((resolve, reject) => server.once('error', reject).listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    requested,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// Starts headless Chromium; fails as playwright-core's launch does.
export async function launchBrowser() {
  const { chromium } = await import('playwright-core');
  // Running as root, Chromium starts only without its sandbox.
  return chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox'] });
}

// A new page of owner, a browser or one of its contexts, whose waits have no
// time limit of their own: each lasts until the page is in the state it
// waits for, and a test that never gets there fails at its overall timeout.
// Fails as playwright-core's newPage does.
export async function newPage(owner, options) {
  const page = await owner.newPage(options);
  page.setDefaultTimeout(0);
  return page;
}

// Chromium drops, with no word, a download that a page asks for when it has
// already asked for 10 in the second before: far more than a user clicks,
// but a test's clicks come that fast. The times of the last 10 downloads
// seen, for each page.
const downloadsAllowed = 10;
const downloadsWindowMilliseconds = 1000;
const recentDownloads = new WeakMap();

// Does action(), which makes page download one file, and gives that
// download, once the browser has room for it; fails as the action does.
export async function downloadBy(page, action) {
  const times = recentDownloads.get(page) ?? [];
  recentDownloads.set(page, times);
  if (times.length === downloadsAllowed) {
    const left = times[0] + downloadsWindowMilliseconds - performance.now();
    if (left >= 0) await new Promise((resolve) => setTimeout(resolve, left + 1));
    times.shift();
  }
  const [download] = await Promise.all([page.waitForEvent('download'), action()]);
  // Taken after the event, each time is no earlier than the browser's own.
  times.push(performance.now());
  return download;
}

// Runs the native program on bitmap named name in a scratch folder, given
// the base name as the bytes baseBytes (by default its UTF-8, which any
// bytes may replace, as a Japanese Windows gives a program Shift-JIS); gives
// the console bytes, the status and the table file (null when not created).
// Throws when the program cannot be started.
export function runNative(name, bitmap, baseBytes = Buffer.from(name.replace(/\.bmp$/i, ''))) {
  const base = name.replace(/\.bmp$/i, '');
  const folder = mkdtempSync(join(tmpdir(), 'bmptable-page-'));
  // A word of any bytes, made by the shell's printf from octal escapes.
  const octal = [...baseBytes].map((byte) => `\\${byte.toString(8).padStart(3, '0')}`).join('');
  const file = (extension) => Buffer.concat([Buffer.from(`${folder}/`), baseBytes, Buffer.from(extension)]);
  const command = (program, words) => spawnSync('/bin/sh', ['-c', `base=$(printf '${octal}'); exec "$0" ${words}`, program], { cwd: folder, maxBuffer: 1 << 20 });
  try {
    writeFileSync(file('.BMP'), bitmap);
    const run = command(nativeProgram, '"$base"');
    if (run.error) throw run.error;
    const table = existsSync(file('.C')) ? readFileSync(file('.C')) : null;
    // BASE_table.c, when the native bmptable-finish takes the table.
    command(nativeFinish, '--quiet -- "$base.C" "${base}_table.c"');
    return { base, status: run.status, console: run.stdout, table, finished: existsSync(file('_table.c')) ? readFileSync(file('_table.c')) : null };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// Does action() and waits until the page shows the run it makes.
export async function afterNextRun(page, action) {
  const runBefore = Number(await page.locator('#results').getAttribute('data-run'));
  await action();
  await page.waitForFunction((run) => Number(document.querySelector('#results').dataset.run) > run, runBefore);
}

// Opens files, each { name, bytes, type }, in the page at once, through
// the file picker or by dropping them, and waits until the page shows the
// last.
export function openFiles(page, files, { by = 'picker' } = {}) {
  if (by === 'picker') {
    return afterNextRun(page, () => page.setInputFiles('#bitmap', files.map(({ name, bytes, type = 'image/bmp' }) => ({ name, mimeType: type, buffer: bytes }))));
  }
  return afterNextRun(page, () => page.evaluate((files) => {
    const transfer = new DataTransfer();
    for (const { name, bytes, type } of files) transfer.items.add(new File([new Uint8Array(bytes)], name, { type }));
    document.querySelector('main').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, files.map(({ name, bytes, type = 'image/bmp' }) => ({ name, bytes: [...bytes], type }))));
}

// Opens one bitmap in the page, as openFiles does.
export const openBitmap = (page, name, bitmap, options) => openFiles(page, [{ name, bytes: bitmap }], options);
