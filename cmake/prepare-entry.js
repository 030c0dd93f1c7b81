// bmptable-prepare's entry for JavaScript, put ahead of the module's own code
// (--pre-js): Module.prepareFile(name, bytes, options, base) runs the program
// as `bmptable-prepare OPTIONS... NAME BASE` runs on a file NAME holding
// bytes, in the instance's own memory, and gives what the command gives:
// { status, stdout, stderr, bitmap }, the console's bytes and those of
// BASE.BMP (null when it was not written). Like a process, an instance runs
// the program once; make a new one for the next file.
const preparedConsole = { stdout: [], stderr: [] };
// The end of a run ends the program, not the page or the process around it.
Module['quit'] = (status, toThrow) => {
  throw toThrow;
};
Module['stdout'] = (byte) => preparedConsole.stdout.push(byte & 0xff);
Module['stderr'] = (byte) => preparedConsole.stderr.push(byte & 0xff);
Module['prepareFile'] = (name, bytes, options = [], base = 'BASE') => {
  FS.mkdir('/run');
  FS.chdir('/run');
  FS.writeFile(name, bytes);
  const status = callMain([...options, '--', name, base]);
  let bitmap = null;
  try {
    bitmap = FS.readFile(`${base}.BMP`);
  } catch {
    // Not written: the console says why.
  }
  return {
    status,
    stdout: Uint8Array.from(preparedConsole.stdout),
    stderr: Uint8Array.from(preparedConsole.stderr),
    bitmap,
  };
};
