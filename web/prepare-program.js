// The preparation core, compiled to WebAssembly: the same code as
// bmptable-prepare's, from a picture's RGBA pixels and the options to the
// 8,254 bytes of BASE.BMP, and its advice. Loaded the first time a picture needs it.
import createPreparation from './prepare.js';
import { assetBytes } from './assets.js';
import { fileTypes, flagBits, layout, limits, moduleWords, reportBits } from './facts.js';

export const bitmapSize = layout.bitmapSize;
const { reportWords, requestWords } = moduleWords;
const count = new Intl.NumberFormat('en');

// The flags of the transforms' options; cannot fail.
function transformFlags(options) {
  const f = flagBits;
  const ditherBits = { none: 0, 'floyd-steinberg': f.dither, atkinson: f.dither | f.atkinson, bayer: f.dither | f.bayer };
  let flags = ditherBits[options.dither ?? 'none'] ?? 0;
  if (options.background === 'black') flags |= f.blackBackground;
  if (options.rotate === 90 || options.rotate === 270) flags |= f.rotate90;
  if (options.rotate === 180 || options.rotate === 270) flags |= f.rotate180;
  if (options.flip?.includes('h')) flags |= f.flipH;
  if (options.flip?.includes('v')) flags |= f.flipV;
  if (options.stretch === 'both' || options.stretch === 'width') flags |= f.stretchWidth;
  if (options.stretch === 'both' || options.stretch === 'height') flags |= f.stretchHeight;
  return flags;
}
const failures = {
  [moduleWords.badSize]: `the picture is empty or too large (at most ${count.format(limits.maxSide)} pixels a side and ${limits.maxPixels / 2 ** 20} M pixels)`,
  [moduleWords.badOptions]: `the options put no pixel of the picture inside the ${layout.side} × ${layout.side} square`,
  [moduleWords.notTransparent]: 'Opaque takes the shape of a picture on a transparent ground, and this one has no transparent pixel',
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
// ({ threshold, invert, background: 'white' | 'black', dither: 'none' |
// 'floyd-steinberg' | 'atkinson' | 'bayer', rotate: 0 | 90 | 180 | 270,
// flip: '' | 'h' | 'v' | 'hv', fit, stretch: '' | 'both' | 'width' |
// 'height', placement: 'top-left' | 'center' | 'at', x, y, trim, opaque });
// gives { bitmap, report } or { failure } saying why it could not. Rejects when the module cannot be loaded.
export async function prepareBitmap(picture, options) {
  const core = await preparation();
  const pixels = core._malloc(picture.rgba.length);
  const out = core._malloc(bitmapSize + reportWords * 4 + requestWords * 4);
  try {
    if (!pixels || !out) return { failure: 'the picture is too large for the memory the browser gives the page' };
    core.HEAPU8.set(picture.rgba, pixels);
    // The words first, where they are aligned, then the bitmap.
    const request = out;
    const report = request + requestWords * 4;
    const bitmapAt = report + reportWords * 4;
    core.HEAP32.set(requestOf(picture, options), request >> 2);
    const result = core._bmptable_prepare(pixels, request, bitmapAt, report);
    if (result !== 0) return { failure: failures[result] ?? `the preparation failed (${result})` };
    // Read after the call: memory that grew has new views.
    const bitmap = core.HEAPU8.slice(bitmapAt, bitmapAt + bitmapSize);
    const [sourceWidth, sourceHeight, width, height, x, y, ink, bits] = core.HEAPU32.subarray(report >> 2, (report >> 2) + reportWords);
    return {
      bitmap,
      report: {
        sourceWidth, sourceHeight, width, height, x: x | 0, y: y | 0, ink,
        mostlyInk: (bits & reportBits.mostlyInk) !== 0,
        noInk: (bits & reportBits.noInk) !== 0,
        thinLinesLost: (bits & reportBits.thinLinesLost) !== 0,
        clipped: (bits & reportBits.clipped) !== 0,
      },
    };
  } finally {
    if (out) core._free(out);
    if (pixels) core._free(pixels);
  }
}

// The words of the module's request for picture with options (as
// prepareBitmap's, frame the one chosen, from 1, or 0); cannot fail.
function requestOf(picture, options) {
  let flags = transformFlags(options);
  for (const name of ['invert', 'fit', 'trim', 'opaque']) if (options[name]) flags |= flagBits[name];
  if (options.placement === 'center') flags |= flagBits.center;
  if (options.placement === 'at') flags |= flagBits.at;
  return [picture.width, picture.height, options.threshold, flags, options.x, options.y, options.frame ?? 0];
}

// The advice bmptable-prepare gives for picture with options (as
// prepareBitmap's): its warnings' texts, each with the command, naming the
// file fileName and the base, that mends it; none when the result stands
// or the module has not the memory to try. Rejects when the module cannot
// be loaded.
export async function adviceFor(picture, options, fileName, base) {
  const core = await preparation();
  const names = new TextEncoder().encode(`${fileName}\0${base}\0`);
  let capacity = 1024;
  for (;;) {
    const pixels = core._malloc(picture.rgba.length);
    const at = core._malloc(requestWords * 4 + names.length + capacity);
    try {
      if (!pixels || !at) return [];
      core.HEAPU8.set(picture.rgba, pixels);
      core.HEAP32.set(requestOf(picture, options), at >> 2);
      const namesAt = at + requestWords * 4;
      core.HEAPU8.set(names, namesAt);
      const textAt = namesAt + names.length;
      const length = core._bmptable_advice(pixels, at, namesAt, textAt, capacity);
      if (length <= 0) return [];
      if (length <= capacity) return new TextDecoder().decode(core.HEAPU8.subarray(textAt, textAt + length)).split('\n').filter(Boolean);
      capacity = length;
    } finally {
      if (at) core._free(at);
      if (pixels) core._free(pixels);
    }
  }
}

// What the file that starts with bytes is, by bmptable-prepare's own test:
// { type, what }, type the number of facts.js's fileType and what its name
// ("a PNG picture", "" when unknown). Rejects when the module cannot be
// loaded.
export async function fileTypeOf(bytes) {
  const core = await preparation();
  const start = bytes.subarray(0, moduleWords.fileTypeBytes);
  const at = core._malloc(Math.max(1, start.length));
  if (!at) return { type: 0, what: '' };
  try {
    core.HEAPU8.set(start, at);
    const type = core._bmptable_file_type(at, start.length);
    return { type, what: fileTypes[type] ?? '' };
  } finally {
    core._free(at);
  }
}
