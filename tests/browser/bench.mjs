// How long the page takes from the file input's change event to the report
// and the table's head shown, each run on a freshly loaded page; prints the
// median and the spread of several runs for each file: two bitmaps, and two
// pictures the page prepares first (a 4000 x 3000 JPEG photograph and a
// 512 x 512 PNG drawing, made by ImageMagick), these beside the command
// line on the same picture. The page's time is all it does for a file:
// reading it, bmptable-prepare, bmptable, bmptable-finish and the drawing.
// The command line's is that of the wasm build's native Release programs,
// each process started and ended in a fresh folder, bmptable-prepare with
// the very words the page's controls give the module: bmptable-prepare
// alone; then bmptable, which makes the same BASE.C the page gives (the aim
// is set against these two); and then bmptable-finish, all the page makes.
// Run by hand or by npm run bench, after cmake --build --preset wasm; never
// a timed test.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';

import { allIndexZero, fuji } from './bitmaps.mjs';
import { launchBrowser, missingTool, nativeFinish, nativePrepare, nativeProgram, servePage } from './harness.mjs';

const runs = Number(process.env.BENCH_RUNS ?? 15);

// The pictures, made by ImageMagick (Debian: imagemagick); none when it is
// missing, which is said.
function pictures() {
  const folder = mkdtempSync(join(tmpdir(), 'bmptable-bench-'));
  try {
    const make = (words) => spawnSync('convert', words, { cwd: folder }).status === 0;
    const made = make(['-seed', '7', '-size', '4000x3000', 'plasma:fractal', '-blur', '0x1', '-quality', '90', 'photo.jpg'])
      && make(['-size', '512x512', 'xc:white', '-fill', 'none', '-stroke', 'black', '-strokewidth', '5',
        '-draw', 'circle 256,256 256,40', '-draw', 'line 20,20 490,490', '-draw', 'rectangle 100,300 400,460', 'drawing.png']);
    if (!made) {
      console.error('no pictures timed: ImageMagick\'s convert is missing (Debian: imagemagick)');
      return [];
    }
    return [
      { title: 'a 4000 x 3000 JPEG photograph', name: 'photo.jpg', type: 'image/jpeg', words: ['--dither=floyd-steinberg'], bytes: readFileSync(join(folder, 'photo.jpg')) },
      { title: 'a 512 x 512 PNG drawing', name: 'drawing.png', type: 'image/png', words: [], bytes: readFileSync(join(folder, 'drawing.png')) },
    ];
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

const cases = [
  { title: 'the all-index-0 worst case', name: 'ALL0.BMP', type: 'image/bmp', bytes: allIndexZero, aim: '15 ms' },
  { title: 'the bundled example', name: 'FUJI.BMP', type: 'image/bmp', bytes: fuji, aim: '8 ms' },
  ...pictures().map((picture) => ({ ...picture, aim: '1.5 x the command line, bmptable-prepare then bmptable' })),
];

const missing = await missingTool({ needNative: false });
if (missing) {
  console.error(`cannot run the benchmark: ${missing}`);
  process.exit(1);
}

// The native program's build type, read from its build's cache; '?' when
// that cannot be read.
function nativeBuildType() {
  try {
    return /^CMAKE_BUILD_TYPE:\w+=(.*)$/m.exec(readFileSync(join(dirname(nativePrepare), 'CMakeCache.txt'), 'utf8'))?.[1] || '?';
  } catch {
    return '?';
  }
}
if (existsSync(nativePrepare)) {
  const type = nativeBuildType();
  console.log(`natively: ${nativePrepare}, a ${type} build${type === 'Release' ? '' : ' (not Release: the comparison is unfair)'}`);
}

// The milliseconds from the change event to the run shown, on a page just
// loaded; with words, the page's controls set to them first (only
// --dither=METHOD is known here). Fails after playwright's timeout.
async function timeOneRun(browser, url, { name, type, bytes, words = [] }) {
  const page = await browser.newPage();
  try {
    await page.goto(url);
    await page.locator('#page-state', { hasText: 'Ready' }).waitFor();
    await page.evaluate((dither) => {
      if (dither) document.querySelector('#dither').value = dither;
      const input = document.querySelector('#bitmap');
      const results = document.querySelector('#results');
      const before = results.dataset.run;
      window.benchTimes = new Promise((resolve) => {
        let changed = 0;
        input.addEventListener('change', () => { changed = performance.now(); }, { capture: true, once: true });
        new MutationObserver((records, observer) => {
          if (results.dataset.run === before) return;
          if (document.querySelector('#table-head').textContent === '') return;
          observer.disconnect();
          resolve(performance.now() - changed);
        }).observe(results, { attributes: true, subtree: true, childList: true, characterData: true });
      });
    }, words.find((word) => word.startsWith('--dither='))?.slice('--dither='.length));
    await page.setInputFiles('#bitmap', { name, mimeType: type, buffer: bytes });
    return await page.evaluate(() => window.benchTimes);
  } finally {
    await page.close();
  }
}

// The milliseconds the command line takes natively on the picture, each
// process started and ended: bmptable-prepare with the page's words (its
// messages too, as the page has them, not --quiet), then bmptable, then
// bmptable-finish; gives { prepare, table, commands }, the time to the end
// of each.
function timeNative({ name, bytes, words = [] }) {
  const folder = mkdtempSync(join(tmpdir(), 'bmptable-bench-'));
  const timed = (program, args) => {
    const started = performance.now();
    const run = spawnSync(program, args, { cwd: folder });
    const took = performance.now() - started;
    if (run.status !== 0) throw new Error(`${program} ${args.join(' ')}: ${run.stderr}`);
    return took;
  };
  try {
    writeFileSync(join(folder, name), bytes);
    const prepare = timed(nativePrepare, [...words, '--', name, 'BASE']);
    const table = prepare + timed(nativeProgram, ['BASE']);
    return { prepare, table, commands: table + timed(nativeFinish, ['--', 'BASE.C', 'BASE_table.c']) };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const spread = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return `median ${median(sorted).toFixed(1)} ms (min ${sorted[0].toFixed(1)}, max ${sorted.at(-1).toFixed(1)}, ${runs} runs)`;
};

const server = await servePage();
const browser = await launchBrowser();
try {
  // Interleaved, so that every file sees the same machine.
  const times = cases.map(() => []);
  const natives = cases.map(() => ({ prepare: [], table: [], commands: [] }));
  for (let run = 0; run < runs; ++run) {
    for (const [index, file] of cases.entries()) {
      times[index].push(await timeOneRun(browser, server.url, file));
      if (file.type !== 'image/bmp' && existsSync(nativePrepare)) {
        const native = timeNative(file);
        for (const step of Object.keys(native)) natives[index][step].push(native[step]);
      }
    }
  }
  for (const [index, { title, aim }] of cases.entries()) {
    console.log(`${title}: ${spread(times[index])}; aim ${aim}`);
    if (natives[index].prepare.length) {
      const against = (step) => `${spread(natives[index][step])}; the page ${(median(times[index]) / median(natives[index][step])).toFixed(2)} x`;
      console.log(`  natively, bmptable-prepare: ${against('prepare')}`);
      console.log(`  then bmptable, the same BASE.C: ${against('table')}`);
      console.log(`  then bmptable-finish, all the page makes: ${against('commands')}`);
    }
  }
} finally {
  await browser.close();
  await server.close();
}
