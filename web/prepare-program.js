// The preparation core, compiled to WebAssembly: the same code as
// bmptable-prepare's, from a picture's RGBA pixels and the options to the
// 8,254 bytes of BASE.BMP. Loaded the first time a picture needs it.
import createPreparation from './prepare.js';
import { assetBytes } from './assets.js';

export const bitmapSize = 8254;
const reportWords = 8;
const requestWords = 6;
const flagBits = { invert: 1, dither: 2, fit: 4, center: 8, at: 16, trim: 32, opaque: 64 };
const failures = {
  1: 'the picture is empty or too large (at most 16,384 pixels a side and 64 M pixels)',
  2: 'the options put no pixel of the picture inside the 256 × 256 square',
  3: 'Opaque takes the shape of a picture on a transparent ground, and this one has no transparent pixel',
};

let loaded = null;

// The module's instance, made once: when the page has loaded, so that the
// page needs no network from then on; rejects when it cannot be loaded.
export function preparation() {
  loaded ??= assetBytes('prepare.wasm')
    .then((bytes) => WebAssembly.compile(bytes))
    .then((module) => createPreparation({
      print: () => {},
      printErr: () => {},
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(module, imports).then((made) => receive(made, module));
        return {};
      },
    }));
  return loaded;
}

// Prepares picture ({ width, height, rgba }, straight alpha) with options
// ({ threshold, invert, dither, fit, trim, opaque, placement: 'top-left' | 'center' |
// 'at', x, y }); gives { bitmap, report } or { failure } saying why it
// could not. Rejects when the module cannot be loaded.
export async function prepareBitmap(picture, options) {
  const core = await preparation();
  const pixels = core._malloc(picture.rgba.length);
  const out = core._malloc(bitmapSize + reportWords * 4 + requestWords * 4);
  try {
    if (!pixels || !out) return { failure: 'the picture is too large for the memory the browser gives the page' };
    core.HEAPU8.set(picture.rgba, pixels);
    let flags = 0;
    for (const name of ['invert', 'dither', 'fit', 'trim', 'opaque']) if (options[name]) flags |= flagBits[name];
    if (options.placement === 'center') flags |= flagBits.center;
    if (options.placement === 'at') flags |= flagBits.at;
    // The words first, where they are aligned, then the bitmap.
    const request = out;
    const report = request + requestWords * 4;
    const bitmapAt = report + reportWords * 4;
    core.HEAP32.set([picture.width, picture.height, options.threshold, flags, options.x, options.y], request >> 2);
    const result = core._bmptable_prepare(pixels, request, bitmapAt, report);
    if (result !== 0) return { failure: failures[result] ?? `the preparation failed (${result})` };
    // Read after the call: memory that grew has new views.
    const bitmap = core.HEAPU8.slice(bitmapAt, bitmapAt + bitmapSize);
    const [sourceWidth, sourceHeight, width, height, x, y, ink, bits] = core.HEAPU32.subarray(report >> 2, (report >> 2) + reportWords);
    return {
      bitmap,
      report: {
        sourceWidth, sourceHeight, width, height, x: x | 0, y: y | 0, ink,
        mostlyInk: (bits & 1) !== 0, noInk: (bits & 2) !== 0, thinLinesLost: (bits & 4) !== 0, clipped: (bits & 8) !== 0,
      },
    };
  } finally {
    if (out) core._free(out);
    if (pixels) core._free(pixels);
  }
}
