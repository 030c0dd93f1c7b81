// Base names in Shift-JIS, the encoding of bmptable's report and table, as
// bmptable.exe is given them on a Japanese Windows (code page 932). The
// encoding table is the browser's own Shift-JIS decoder run backwards, made
// the first time a name needs it.

const shiftJis = new TextDecoder('shift_jis');
const lineFeed = 0x0a;
// What the page puts for a character that has no Shift-JIS form.
const stand = '_';

let table = null;

// Each character of Shift-JIS as the code point it decodes to, with its
// bytes: the two-byte codes (lead 0x81-0x9F or 0xE0-0xFC, trail 0x40-0x7E
// or 0x80-0xFC) and the half-width katakana 0xA1-0xDF; cannot fail.
function encodingTable() {
  const leads = [];
  for (let lead = 0x81; lead <= 0xfc; ++lead) if (lead < 0xa0 || lead >= 0xe0) leads.push(lead);
  // A character with several codes takes the first, but NEC's selection of
  // IBM's characters (leads 0xED-0xEF) gives way to IBM's own (0xFA-0xFC),
  // as Windows encodes them.
  const necSelected = (lead) => lead >= 0xed && lead <= 0xef;
  leads.sort((a, b) => necSelected(a) - necSelected(b));
  const trails = [];
  for (let trail = 0x40; trail <= 0xfc; ++trail) if (trail !== 0x7f) trails.push(trail);
  // Every code, each followed by a line feed, decoded at once: a code the
  // decoder takes gives one character before its line feed.
  const codes = new Uint8Array(leads.length * trails.length * 3);
  let at = 0;
  for (const lead of leads) {
    for (const trail of trails) {
      codes[at++] = lead;
      codes[at++] = trail;
      codes[at++] = lineFeed;
    }
  }
  const made = new Map();
  shiftJis.decode(codes).split('\n').forEach((text, index) => {
    const codePoint = text.codePointAt(0);
    if (text.length !== 1 || codePoint === 0xfffd || made.has(codePoint)) return;
    made.set(codePoint, [leads[Math.floor(index / trails.length)], trails[index % trails.length]]);
  });
  for (let byte = 0xa1; byte <= 0xdf; ++byte) made.set(0xff61 + byte - 0xa1, [byte]);
  return made;
}

// The Shift-JIS bytes of each character of text, or null for a character
// that has none; cannot fail.
function encode(text) {
  return Array.from(text, (character) => {
    const codePoint = character.codePointAt(0);
    if (codePoint < 0x80) return [codePoint];
    table ??= encodingTable();
    return table.get(codePoint) ?? null;
  });
}

// The base name the page runs bmptable with, for the base name of a file
// whose name ends in extension: { base, bytes, note }, bytes being its
// Shift-JIS, which bmptable is given. A character with no Shift-JIS form is
// put as "_", and note says so (else it is null). Cannot fail.
export function commandName(name, extension) {
  const characters = Array.from(name);
  const encoded = encode(name);
  const missing = [...new Set(characters.filter((_, index) => encoded[index] === null))];
  const base = characters.map((character, index) => (encoded[index] === null ? stand : character)).join('');
  const bytes = Uint8Array.from(encode(base).flat());
  if (missing.length === 0) return { base, bytes, note: null };
  const quoted = missing.map((character) => `"${character}"`).join(', ');
  const note = `${quoted} in the base name "${name}" ${missing.length === 1 ? 'has' : 'have'} no Shift-JIS form, the encoding of bmptable's report and table (code page 932, as on a Japanese Windows). `
    + `The page uses the base name "${base}" instead, for the run and the files it gives: rename the file ${base}${extension} to have the same on the command line.`;
  return { base, bytes, note };
}
