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
  const console = { bytes: new Uint8Array(consoleRoom), length: 0 };
  const instance = await createBmptable({
    stdout: (byte) => {
      if (console.length < consoleRoom) console.bytes[console.length++] = byte & 0xff;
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
  return { instance, console };
}

let spare = null;

// Resolves once the program is compiled and an instance waits for the first
// run; rejects with the reason when it cannot be loaded.
export function programReady() {
  spare ??= newInstance();
  return spare;
}

// Runs bmptable BASE in a fresh instance whose folder holds only BASE.BMP;
// gives the console bytes, the exit status and BASE.C, or null for BASE.C
// when the program did not create it. Rejects when the program could not be
// loaded or instantiated.
export async function runBmptable(base, bitmap) {
  const { instance, console } = await programReady();
  spare = newInstance();
  spare.catch(() => {});
  instance.FS.writeFile(`${base}.BMP`, bitmap);
  const status = instance.callMain([base]);
  let table = null;
  try {
    table = instance.FS.readFile(`${base}.C`);
  } catch {
    // Not created: the console says why.
  }
  return { status, console: console.bytes.slice(0, console.length), table };
}
