// Files handed to the browser as downloads: one file alone, or several in
// one zip, made here by fflate (copied beside the page by the build).
import { zipSync } from './fflate.js';

// The address of the last download's bytes. The browser reads them some
// time after the click, later the busier the machine, so they are let go
// only at the next download.
let lastUrl = null;

// Hands the bytes to the browser as a download named name; cannot fail.
export function saveFile(name, bytes, type = 'application/octet-stream') {
  if (lastUrl) URL.revokeObjectURL(lastUrl);
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  lastUrl = url;
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
}

// The bytes of a zip of the files, each { name, bytes }, in their order; a
// name that comes again is left out, the first one kept. Cannot fail.
export function zipOf(files) {
  const entries = Object.create(null);
  for (const { name, bytes } of files) {
    if (!(name in entries)) entries[name] = [bytes, { level: 6 }];
  }
  return zipSync(entries);
}
