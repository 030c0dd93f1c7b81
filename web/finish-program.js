// bmptable-finish, compiled to WebAssembly: the same program as on the
// command line makes BASE_table.c from the BASE.C bmptable wrote. Compiled
// once; each run gets a fresh instance, as each command a fresh process.
import createFinish from './finish.js';
import { assetBytes } from './assets.js';

const compiled = assetBytes('finish.wasm').then((bytes) => WebAssembly.compile(bytes));
// What the program says on standard error of a name it made a C identifier.
const madeIdentifier = /is no C identifier \(it (.*)\): the array is called (\S+)\n/;

// The table's name bmptable writes into BASE.C's head line; cannot fail.
export const tableName = (base) => `${base}_table`;

// The file name of the compile-ready file; cannot fail.
export const compileReadyName = (base) => `${base}_table.c`;

// A new instance of the compiled program, its standard error caught;
// rejects when the program cannot be instantiated.
async function newInstance() {
  const module = await compiled;
  const caught = { errors: '' };
  const instance = await createFinish({
    print: () => {},
    printErr: (line) => { caught.errors += `${line}\n`; },
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(module, imports).then((made) => receive(made, module));
      return {};
    },
  });
  instance.FS.mkdir('/run');
  instance.FS.chdir('/run');
  return { instance, caught };
}

// The instance of the next run, made ahead.
let spare = null;

// Runs bmptable-finish -- BASE.C BASE_table.c on the table in a fresh
// instance; gives the bytes of BASE_table.c, the array's name and, when the
// table's name is no C identifier, why, as a phrase (else null). Rejects
// with the program's message when it refuses the table, and when it cannot
// be loaded.
export async function finishTable(base, table) {
  const { instance, caught } = await (spare ?? newInstance());
  // The next instance is made once this run has been shown.
  spare = null;
  setTimeout(() => { spare ??= newInstance(); }, 0);
  // The table itself, not a copy: the program only reads it.
  instance.FS.writeFile(`${base}.C`, table, { canOwn: true });
  const status = instance.callMain(['--', `${base}.C`, compileReadyName(base)]);
  if (status !== 0) throw new Error(caught.errors.trim() || `bmptable-finish ended with status ${status}`);
  const made = madeIdentifier.exec(caught.errors);
  return {
    bytes: instance.FS.readFile(compileReadyName(base)),
    identifier: made ? made[2] : tableName(base),
    problem: made ? made[1] : null,
  };
}
