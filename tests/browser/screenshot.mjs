// Takes the README's picture of the page: the built page in headless
// Chromium on the bundled example, saved as examples/page.png (or the path
// given as the one argument).
import { fileURLToPath } from 'node:url';

import { fuji } from './bitmaps.mjs';
import { launchBrowser, missingTool, openBitmap, servePage } from './harness.mjs';

const output = process.argv[2] ?? fileURLToPath(new URL('../../examples/page.png', import.meta.url));

const missing = await missingTool({ needNative: false });
if (missing) {
  console.error(`cannot take the screenshot: ${missing}`);
  process.exit(1);
}

const server = await servePage();
const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.goto(server.url);
  await page.locator('#page-state', { hasText: 'Ready' }).waitFor();
  await openBitmap(page, 'FUJI.BMP', fuji);
  // Point at a pixel of the drawing, so that the readout shows too.
  const picture = page.locator('#picture');
  await picture.hover({ position: { x: 2 * 98 + 1, y: 2 * 80 + 1 } });
  await page.screenshot({ path: output, fullPage: true });
  console.log(`wrote ${output}`);
} finally {
  await browser.close();
  await server.close();
}
