// Files handed to the browser as downloads: one file alone, or several in
// one zip, made here by fflate (copied beside the page by the build).
import { zipSync } from './fflate.js';

// Hands the bytes to the browser as a download named name; cannot fail.
export function saveFile(name, bytes, type = 'application/octet-stream') {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 0);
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
