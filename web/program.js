// bmptable itself, compiled to WebAssembly: compiled once when the page
// loads; each run gets a fresh instance, as each command gets a fresh
// process, and the next one is made while the page waits for a file.
import createBmptable from './bmptable.js';
import { assetBytes } from './assets.js';

// The console of one run never comes near this: its report and messages
// are a few hundred bytes.
const consoleRoom = 1 << 16;

const compiled = assetBytes('bmptable.wasm').then((bytes) => WebAssembly.compile(bytes));

// A new instance of the compiled program, with its console caught in a
// buffer of its own; rejects when the program cannot be instantiated.
async function newInstance() {
  const module = await compiled;
  const output = { bytes: new Uint8Array(consoleRoom), length: 0 };
  const instance = await createBmptable({
    stdout: (byte) => {
      if (output.length < consoleRoom) output.bytes[output.length++] = byte & 0xff;
    },
    stderr: () => {},
    print: () => {},
    printErr: () => {},
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(module, imports).then((made) => receive(made, module));
      return {};
    },
  });
  instance.FS.mkdir('/run');
  instance.FS.chdir('/run');
  return { instance, output };
}

let spare = null;
let ready = null;

const ascii = (text) => Array.from(text, (character) => character.charCodeAt(0));

// Runs bmptable BASE in instance, whose folder then holds only BASE.BMP,
// BASE being the bytes baseBytes (Shift-JIS, as bmptable.exe is given them
// on a Japanese Windows); gives the console bytes, the exit status and
// BASE.C, or null for BASE.C when the program did not create it.
function runIn({ instance, output }, baseBytes, bitmap) {
  // callMain() passes its words in UTF-8: it is given a word of as many
  // bytes, which main then finds replaced by the name's own bytes. The
  // file system names a file by the text the program's own decoding of its
  // bytes makes.
  const fileName = (extension) => instance.UTF8ArrayToString(Uint8Array.of(...baseBytes, ...ascii(extension)), 0);
  const main = instance._main;
  instance._main = (argc, argv) => {
    instance.HEAPU8.set(baseBytes, instance.HEAPU32[(argv >> 2) + 1]);
    return main(argc, argv);
  };
  instance.FS.writeFile(fileName('.BMP'), bitmap);
  const status = instance.callMain(['x'.repeat(baseBytes.length)]);
  let table = null;
  try {
    table = instance.FS.readFile(fileName('.C'));
  } catch {
    // Not created: the console says why.
  }
  return { status, console: output.bytes.slice(0, output.length), table };
}

// The bitmap of the run made while the page loads: pixel bytes of every
// kind, ink, paper and both, so that each path of the code runs.
export const warmUpBitmap = Uint8Array.from({ length: 62 + 8192 }, (_, at) => (at < 62 ? 0 : [0x00, 0x55, 0xff, 0x81][at % 4]));

// Resolves once the program is compiled, has run once on warmUpBitmap (so
// that the first file the user opens does not wait for the browser to
// compile the code of a run) and an instance waits for the first file;
// gives that run. Rejects with the reason when the program cannot be loaded.
export function programReady() {
  ready ??= newInstance().then(async (first) => {
    const run = runIn(first, Uint8Array.from(ascii('WARM')), warmUpBitmap);
    spare = newInstance();
    await spare;
    return run;
  });
  return ready;
}

// Runs bmptable BASE in a fresh instance whose folder holds only BASE.BMP,
// BASE being the bytes baseBytes; gives the console bytes, the exit status and BASE.C, or null for BASE.C
// when the program did not create it. Rejects when the program could not be
// loaded or instantiated.
export async function runBmptable(baseBytes, bitmap) {
  await programReady();
  const next = await spare;
  // The next instance is made once this run has been shown.
  let made;
  spare = new Promise((resolve) => { made = resolve; });
  setTimeout(() => made(newInstance()), 0);
  return runIn(next, baseBytes, bitmap);
}
