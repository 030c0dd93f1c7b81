// bmptable-prepare itself, compiled to WebAssembly with its picture
// libraries (prepare.wasm): compiled once, when the page has loaded, and run
// on a few pictures made here, so that the browser has compiled the code of
// a run, and made its hottest parts fast, before the user's first picture
// (the browser compiles each function when it is first called, and
// optimises it once it has run a while); each run gets a fresh
// instance, as each command gets a fresh process, and the next one is made
// once that run is over.
import createPreparation from './prepare.js';
import { assetBytes } from './assets.js';

let compiled = null;
let ready = null;
let spare = null;

// A new instance of the compiled program; rejects when it cannot be made.
async function newInstance() {
  const module = await compiled;
  return createPreparation({
    print: () => {},
    printErr: () => {},
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(module, imports).then((made) => receive(made, module));
      return {};
    },
  });
}

// The CRC-32 of bytes, as a PNG's chunks end with it; cannot fail.
function crc32(bytes) {
  let crc = ~0;
  for (const byte of bytes) {
    crc ^= byte;
    for (let bit = 0; bit < 8; ++bit) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return ~crc >>> 0;
}

// The warm-up picture: a 64 x 64 PNG of colours and alphas, its rows under
// every filter, compressed by the browser's own deflate; null where the
// browser has none. Cannot fail.
async function warmUpPicture() {
  if (typeof CompressionStream === 'undefined') return null;
  const side = 64;
  const stride = 1 + side * 4;
  const rows = new Uint8Array(side * stride);
  for (let y = 0; y < side; ++y) {
    rows[y * stride] = y % 5;
    for (let x = 0; x < side; ++x) rows.set([x * 4, y * 4, (x * y) & 0xff, Math.hypot(x - 32, y - 32) < 24 ? 255 : x * 4], y * stride + 1 + x * 4);
  }
  const data = new Uint8Array(await new Response(new Blob([rows]).stream().pipeThrough(new CompressionStream('deflate'))).arrayBuffer());
  const word = (value) => [value >>> 24, (value >>> 16) & 0xff, (value >>> 8) & 0xff, value & 0xff];
  const chunk = (type, body) => {
    const typed = [...type].map((character) => character.charCodeAt(0)).concat([...body]);
    return [...word(body.length), ...typed, ...word(crc32(typed))];
  };
  return Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a,
    ...chunk('IHDR', [...word(side), ...word(side), 8, 6, 0, 0, 0]), ...chunk('IDAT', data), ...chunk('IEND', [])]);
}

// The warm-up pictures the browser encodes: a 1280 x 960 JPEG photograph
// of gradients and lines, large enough that the program decodes it at a
// reduction and scales it down, as it does a camera's; and a 400 x 400 PNG
// drawing, scaled down too. Each { name, bytes }; none where the browser
// cannot make them. Cannot fail.
async function warmUpEncoded() {
  if (typeof OffscreenCanvas === 'undefined') return [];
  const drawn = (width, height, background) => {
    const canvas = new OffscreenCanvas(width, height);
    const context = canvas.getContext('2d');
    context.fillStyle = background(context);
    context.fillRect(0, 0, width, height);
    context.lineWidth = 3;
    for (let line = 0; line < 400; ++line) {
      context.strokeStyle = `hsl(${(line * 37) % 360} 70% ${20 + (line % 60)}%)`;
      context.beginPath();
      context.moveTo((line * 97) % width, (line * 53) % height);
      context.lineTo((line * 193) % width, (line * 31) % height);
      context.stroke();
    }
    return canvas;
  };
  const gradient = (context) => {
    const made = context.createLinearGradient(0, 0, 1280, 960);
    for (const [at, colour] of [[0, '#134'], [0.3, '#e94'], [0.6, '#6c3'], [1, '#eee']]) made.addColorStop(at, colour);
    return made;
  };
  const encoded = async (canvas, type) => new Uint8Array(await (await canvas.convertToBlob({ type, quality: 0.9 })).arrayBuffer());
  try {
    return [
      { name: 'WARM.jpg', bytes: await encoded(drawn(1280, 960, gradient), 'image/jpeg') },
      { name: 'WARM.png', bytes: await encoded(drawn(400, 400, () => '#fff'), 'image/png') },
    ];
  } catch {
    return [];
  }
}

// Resolves once the program is compiled, has run on the warm-up pictures and
// an instance waits for the first picture, so that the page needs no
// network from then on; rejects when it cannot be loaded.
export function preparation() {
  ready ??= (async () => {
    compiled = assetBytes('prepare.wasm').then((bytes) => WebAssembly.compile(bytes));
    const picture = await warmUpPicture();
    if (picture) (await newInstance()).prepareFile('WARM.png', picture, ['--dither'], 'WARM');
    for (const { name, bytes } of await warmUpEncoded()) (await newInstance()).prepareFile(name, bytes, [], 'WARM');
    spare = newInstance();
    await spare;
  })();
  return ready;
}

const utf8 = new TextDecoder();

// Runs `bmptable-prepare WORDS... -- PICTURE BASE` on a file named picture
// (which may name a folder of its own, "original/X.BMP") holding bytes;
// gives { status, messages, files }: the exit status, what the program said
// on standard error, one line each, and the files it wrote, by name
// (BASE.BMP, or BASE01.BMP... with --frames). Rejects when the program
// could not be loaded.
export async function runPrepare(picture, bytes, words, base) {
  await preparation();
  const instance = await spare;
  // The next instance is made once this run has been shown.
  let made;
  spare = new Promise((resolve) => { made = resolve; });
  setTimeout(() => made(newInstance()), 0);
  const run = instance.prepareFile(picture, bytes, words, base);
  return { status: run.status, messages: utf8.decode(run.stderr).split('\n').filter(Boolean), files: run.files };
}
