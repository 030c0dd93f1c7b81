// BASE_table.c: the entries of a BASE.C as a C file that compiles as it
// is (C89 and later): UTF-8, LF line ends, bmptable's note as a comment, the
// array declared with its type and size, and a constant for its count.
import { note, textLines } from './table-text.js';

const identifier = /^[A-Za-z_][A-Za-z0-9_]*$/;
const utf8 = new TextEncoder();

// The table's name bmptable writes into BASE.C's head line; cannot fail.
export const tableName = (base) => `${base}_table`;

// Why the name is no C identifier, as a phrase, or null when it is one.
export function identifierProblem(name) {
  if (identifier.test(name)) return name.startsWith('_') ? 'begins with "_", a name C keeps for itself' : null;
  if (/^[0-9]/.test(name)) return 'begins with a digit';
  if (/\s/.test(name)) return 'holds a space';
  return 'holds characters other than the letters A to Z, the digits and "_"';
}

// A C identifier made from base, for BASE_table.c: every character that
// may not be in one becomes "_", and a name that would begin with a digit or
// "_" gets "bmp_" before it; cannot fail.
export function identifierFor(base) {
  const name = tableName(base).replace(/[^A-Za-z0-9_]/g, '_');
  return /^[0-9_]/.test(name) ? `bmp_${name}` : name;
}

// The file name of the compile-ready file; cannot fail.
export const compileReadyName = (base) => `${base}_table.c`;

// The bytes of BASE_table.c for the table bmptable wrote from BASE.BMP:
// its entry lines in the same order; a table without entries gets one row
// of placeholder, C having no empty arrays, and a count of 0. Cannot fail.
export function compileReady(base, table) {
  const entries = textLines(table).filter((line) => line.startsWith('{'));
  const name = identifierFor(base);
  const count = `${name}_count`;
  const lines = [
    `/* ${compileReadyName(base).replace(/\*\//g, '* /')}: the table bmptable made from ${base.replace(/\*\//g, '* /')}.BMP, ready to compile. */`,
    `/* bmptable's note: ${note} */`,
    '/* (fix the array size and the trailing comma by hand): done here. */',
    '',
  ];
  if (entries.length === 0) {
    lines.push(
      '/* The bitmap has no pixel of index 0. C has no empty array, so the one row is a placeholder: use the count. */',
      `static const unsigned char ${name}[1][2] = {`,
      '{  0,  0}',
      '};',
      `enum { ${count} = 0 * (sizeof ${name} / sizeof ${name}[0]) };`,
    );
  } else {
    const last = entries.length - 1;
    lines.push(`static const unsigned char ${name}[${entries.length}][2] = {`);
    entries.forEach((entry, index) => lines.push(index === last ? entry.replace(/,$/, '') : entry));
    lines.push('};', `enum { ${count} = sizeof ${name} / sizeof ${name}[0] };`);
  }
  return utf8.encode(`${lines.join('\n')}\n`);
}
