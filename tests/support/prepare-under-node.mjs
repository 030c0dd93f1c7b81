// Runs the page's bmptable-prepare module under Node.js as the command runs:
//   node prepare-under-node.mjs MODULE.js [OPTION]... PICTURE BASE
// gives the bytes of the file PICTURE, under its name without the folder,
// to the module's prepareFile() (those of standard input for -, which the
// program then reads there), and writes back the console, BASE.BMP and
// the exit status that the module gave.
import { readFileSync, writeFileSync } from 'node:fs';
import { basename } from 'node:path';
import { pathToFileURL } from 'node:url';

const [modulePath, ...words] = process.argv.slice(2);
const base = words.pop();
const picture = words.pop();
// The page's module is an ES module without a package to say so; node's
// notice of that is not the program's output.
process.removeAllListeners('warning');
const { default: createPreparation } = await import(pathToFileURL(modulePath).href);
// Instantiated as the page instantiates it, from the .wasm beside it.
const compiled = await WebAssembly.compile(readFileSync(modulePath.replace(/\.js$/, '.wasm')));
// A picture on standard input ("-") is the program's standard input too.
const bytes = readFileSync(picture === '-' ? 0 : picture);
let read = 0;
const instance = await createPreparation({
  stdin: () => (read < bytes.length ? bytes[read++] : null),
  print: () => {},
  printErr: () => {},
  instantiateWasm(imports, receive) {
    WebAssembly.instantiate(compiled, imports).then((made) => receive(made, compiled));
    return {};
  },
});
const made = instance.prepareFile(basename(picture), bytes, words, base);
process.stdout.write(made.stdout);
process.stderr.write(made.stderr);
if (made.bitmap) writeFileSync(`${base}.BMP`, made.bitmap);
process.exitCode = made.status;
