// bmptable-prepare itself, compiled to WebAssembly with its picture
// libraries (prepare.wasm): compiled once, when the page has loaded; each
// run gets a fresh instance, as each command gets a fresh process, and the
// next one is made while the page waits.
import createPreparation from './prepare.js';
import { assetBytes } from './assets.js';

let compiled = null;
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

// Resolves once the program is compiled and an instance waits for the first
// picture, so that the page needs no network from then on; rejects when it
// cannot be loaded.
export function preparation() {
  compiled ??= assetBytes('prepare.wasm').then((bytes) => WebAssembly.compile(bytes));
  spare ??= newInstance();
  return spare;
}

const utf8 = new TextDecoder();

// Runs `bmptable-prepare WORDS... -- PICTURE BASE` on a file named picture
// (which may name a folder of its own, "original/X.BMP") holding bytes;
// gives { status, messages, files }: the exit status, what the program said
// on standard error, one line each, and the files it wrote, by name
// (BASE.BMP, or BASE01.BMP... with --frames). Rejects when the program
// could not be loaded.
export async function runPrepare(picture, bytes, words, base) {
  const instance = await preparation();
  spare = newInstance();
  const run = instance.prepareFile(picture, bytes, words, base);
  return { status: run.status, messages: utf8.decode(run.stderr).split('\n').filter(Boolean), files: run.files };
}
