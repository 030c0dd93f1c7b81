// Reading table files: bmptable's BASE.C as it wrote it, and any BASE.C a
// user opens, made anywhere, in Shift-JIS or UTF-8, with CR LF or LF.
import { messages } from './facts.js';

const lineFeed = 0x0a;
const openBrace = 0x7b;
const shiftJis = new TextDecoder('shift_jis');
const utf8 = new TextDecoder('utf-8', { fatal: true });

// The text lines of Shift-JIS bytes with CR LF line ends; a byte that is no
// Shift-JIS becomes U+FFFD.
export function textLines(bytes) {
  const lines = shiftJis.decode(bytes).split('\r\n');
  if (lines[lines.length - 1] === '') lines.pop();
  return lines;
}

// The first count lines of a table file, the number of lines it has and
// the number of its entry lines (those that start with "{"), in one pass
// that decodes only the first lines; cannot fail.
export function tableSummary(table, count) {
  let lineCount = 0;
  let entries = table[0] === openBrace ? 1 : 0;
  let headEnd = table.length;
  const last = table.length - 1;
  for (let at = 0; at < last; ++at) {
    if (table[at] !== lineFeed) continue;
    if (++lineCount === count) headEnd = at + 1;
    if (table[at + 1] === openBrace) ++entries;
  }
  if (last >= 0 && table[last] === lineFeed && ++lineCount === count) headEnd = table.length;
  if (last >= 0 && table[last] !== lineFeed) ++lineCount;
  return { head: textLines(table.subarray(0, headEnd)), lineCount, entries };
}

const entryLine = /^\s*\{\s*(\d{1,3})\s*,\s*(\d{1,3})\s*\}\s*,?\s*$/;
const headLine = /^\s*(?:static\s+)?(?:const\s+)?(?:unsigned\s+char\s+)?([^\s[]+)\s*\[[^\]]*\]\s*\[\s*2\s*\]\s*=\s*\{\s*$/;
// bmptable's note at the top of every table.
export const note = messages.fixByHand.text;

// Reads a table file back: its entries as { x, y } in file order, its
// name from the head line, and every line that is neither an entry nor one
// of the lines bmptable writes around them (the note, the empty line, the
// head, the closing line, and the C comments and constants of a
// compile-ready file), with its number. An entry past 255 is such a line
// too. Cannot fail: text that is neither UTF-8 nor Shift-JIS is read as
// Shift-JIS with U+FFFD for what is not.
export function readTable(bytes) {
  let text;
  let encoding = 'UTF-8';
  try {
    text = utf8.decode(bytes);
  } catch {
    text = shiftJis.decode(bytes);
    encoding = 'Shift-JIS';
  }
  const crlf = text.includes('\r\n');
  const lines = text.split(/\r?\n/);
  if (lines[lines.length - 1] === '') lines.pop();
  const entries = [];
  const others = [];
  let name = null;
  let inComment = false;
  lines.forEach((line, index) => {
    const entry = entryLine.exec(line);
    if (entry && Number(entry[1]) < 256 && Number(entry[2]) < 256) {
      entries.push({ x: Number(entry[1]), y: Number(entry[2]) });
      return;
    }
    const trimmed = line.trim();
    const commentStarts = trimmed.startsWith('/*');
    if (inComment || commentStarts) {
      inComment = !trimmed.endsWith('*/');
      return;
    }
    const head = headLine.exec(line);
    if (head && name === null) {
      name = head[1];
      return;
    }
    if (trimmed === '' || trimmed === note || trimmed === '};' || /^enum\s*\{.*\};$/.test(trimmed)) return;
    others.push({ number: index + 1, text: line });
  });
  return { entries, others, name, lineCount: lines.length, encoding, crlf };
}
