// How long the page takes from the file input's change event to the report
// and the table's head shown, each run on a freshly loaded page; prints the
// median and the spread of several runs for each bitmap. Run by hand or by
// npm run bench, after cmake --build --preset wasm; never a timed test.
import { allIndexZero, fuji } from './bitmaps.mjs';
import { launchBrowser, missingTool, servePage } from './harness.mjs';

const runs = Number(process.env.BENCH_RUNS ?? 15);
const cases = [
  { title: 'the all-index-0 worst case', name: 'ALL0.BMP', bitmap: allIndexZero, aim: 15 },
  { title: 'the bundled example', name: 'FUJI.BMP', bitmap: fuji, aim: 8 },
];

const missing = await missingTool({ needNative: false });
if (missing) {
  console.error(`cannot run the benchmark: ${missing}`);
  process.exit(1);
}

// The milliseconds from the change event to the run shown, on a page just
// loaded; fails after playwright's timeout.
async function timeOneRun(browser, url, name, bitmap) {
  const page = await browser.newPage();
  try {
    await page.goto(url);
    await page.locator('#page-state', { hasText: 'Ready' }).waitFor();
    await page.evaluate(() => {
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
    });
    await page.setInputFiles('#bitmap', { name, mimeType: 'image/bmp', buffer: bitmap });
    return await page.evaluate(() => window.benchTimes);
  } finally {
    await page.close();
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const server = await servePage();
const browser = await launchBrowser();
try {
  // Interleaved, so that both bitmaps see the same machine.
  const times = cases.map(() => []);
  for (let run = 0; run < runs; ++run) {
    for (const [index, { name, bitmap }] of cases.entries()) times[index].push(await timeOneRun(browser, server.url, name, bitmap));
  }
  for (const [index, { title, aim }] of cases.entries()) {
    const sorted = [...times[index]].sort((a, b) => a - b);
    console.log(`${title}: median ${median(sorted).toFixed(1)} ms (min ${sorted[0].toFixed(1)}, max ${sorted.at(-1).toFixed(1)}, ${runs} runs; aim ${aim} ms)`);
  }
} finally {
  await browser.close();
  await server.close();
}
