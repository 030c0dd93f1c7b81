// Where the page's own files come from (its WebAssembly and the example):
// beside the page. The single-file page, bmptable.html, puts a module of its
// own in this one's place that holds them inline.

// The bytes of the page's file name; rejects with a message that says how
// to serve the page when they cannot be had.
export async function assetBytes(name) {
  const url = new URL(name, import.meta.url);
  let response;
  try {
    response = await fetch(url);
  } catch {
    throw new Error(`the browser could not read ${name}. ${servingAdvice()}`);
  }
  if (!response.ok) throw new Error(`the server answered ${response.status} for ${name}. ${servingAdvice()}`);
  return new Uint8Array(await response.arrayBuffer());
}

// What to do when the page's files cannot be read; cannot fail.
export function servingAdvice() {
  return 'Serve the page\'s folder over HTTP, for example with "python3 -m http.server" in it, and open '
    + 'http://localhost:8000/, or open bmptable.html, the single-file page, which works straight from disk.';
}
