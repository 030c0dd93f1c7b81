// bmptable-prepare's entry for JavaScript, put ahead of the module's own code
// (--pre-js): Module.prepareFile(name, bytes, options, base) runs the program
// as `bmptable-prepare OPTIONS... NAME BASE` runs on a file NAME holding
// bytes (NAME may be in a folder of its own, made for it: "original/X.BMP"),
// in the instance's own memory, and gives what the command gives:
// { status, stdout, stderr, bitmap, files }, the console's bytes, those of
// BASE.BMP (null when it was not written) and every file the run wrote
// beside it, by name, in the order of their names (BASE01.BMP, BASE02.BMP...
// with --frames). Like a process, an instance runs the program once; make a
// new one for the next file.
const preparedConsole = { stdout: [], stderr: [] };
// The end of a run ends the program, not the page or the process around it.
Module['quit'] = (status, toThrow) => {
  throw toThrow;
};
Module['stdout'] = (byte) => preparedConsole.stdout.push(byte & 0xff);
Module['stderr'] = (byte) => preparedConsole.stderr.push(byte & 0xff);
Module['prepareFile'] = (name, bytes, options = [], base = 'BASE') => {
  const folder = '/run';
  FS.mkdir(folder);
  FS.chdir(folder);
  const slash = name.lastIndexOf('/');
  if (slash > 0) FS.mkdirTree(`${folder}/${name.slice(0, slash)}`);
  // The file holds the caller's bytes themselves, not a copy: the run only
  // reads them.
  FS.writeFile(name, bytes, { canOwn: true });
  const status = callMain([...options, '--', name, base]);
  const files = {};
  for (const entry of FS.readdir(folder).sort()) {
    if (entry === name || !FS.isFile(FS.stat(entry).mode)) continue;
    files[entry] = FS.readFile(entry);
  }
  return {
    status,
    stdout: Uint8Array.from(preparedConsole.stdout),
    stderr: Uint8Array.from(preparedConsole.stderr),
    bitmap: files[`${base}.BMP`] ?? null,
    files,
  };
};
