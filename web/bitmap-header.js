// What bmptable reads of a bitmap's header, and what it does not read but a
// user needs to know: where the rows really start and the colour table.
// The offsets and the light/dark rule are the code's own, from facts.js.
import { darkRule, layout } from './facts.js';

// Where bmptable reads the pixels, whatever the header says: 256 rows of 32
// bytes, one bit per pixel, from byte 62 on.
export const pixelsFrom = layout.pixelsFrom;
export const side = layout.side;
export const rowBytes = layout.rowBytes;
export const pixelByteCount = side * rowBytes;
const headerSize = layout.fileHeaderSize + layout.infoHeaderSize;

const u16 = (bytes, at) => (at + 2 <= bytes.length ? bytes[at] | (bytes[at + 1] << 8) : 0);
const u32 = (bytes, at) => (at + 4 <= bytes.length ? (u16(bytes, at) | (u16(bytes, at + 2) << 16)) >>> 0 : 0);

// Whether the file starts as a Windows bitmap does; cannot fail.
export function looksLikeBitmap(bytes) {
  return bytes.length >= 2 && bytes[0] === 0x42 && bytes[1] === 0x4d;
}

// The fields as bmptable decodes them, bytes past the end of the file read
// as 0, and the header size, the data offset and the colour table beside
// them; cannot fail.
export function readHeader(bytes) {
  const header = bytes.length >= headerSize ? bytes : Uint8Array.from({ length: headerSize }, (_, at) => bytes[at] ?? 0);
  const infoSize = u32(header, layout.infoSize);
  const bitCount = u16(header, layout.bitCount);
  const compression = u32(header, layout.compression);
  const dataOffset = u32(header, layout.dataOffset);
  return {
    width: u32(header, layout.width),
    height: u32(header, layout.height),
    bitCount,
    compression,
    dataOffset,
    infoSize,
    colours: colourTable(bytes, infoSize, bitCount, compression, dataOffset),
  };
}

// The colours of the table that follows the information header, as
// { red, green, blue } in index order: as many as the depth has, as far as
// the file and the data offset allow; none for a picture of more than 8 bits.
// A 40-byte header with bit fields has their masks before the table.
function colourTable(bytes, infoSize, bitCount, compression, dataOffset) {
  if (bitCount < 1 || bitCount > 8) return [];
  const entrySize = infoSize === layout.coreHeaderSize ? layout.coreColourEntrySize : layout.colourEntrySize;
  let from = layout.fileHeaderSize + (infoSize >= layout.coreHeaderSize ? infoSize : layout.infoHeaderSize);
  if (infoSize === layout.infoHeaderSize && compression === layout.bitFields) from += layout.bitFieldsSize;
  if (infoSize === layout.infoHeaderSize && compression === layout.alphaBitFields) from += layout.alphaBitFieldsSize;
  const end = Math.min(bytes.length, dataOffset > from ? dataOffset : bytes.length);
  const colours = [];
  for (let at = from; at + 3 <= end && colours.length < 1 << bitCount; at += entrySize) {
    colours.push({ blue: bytes[at], green: bytes[at + 1], red: bytes[at + 2] });
  }
  return colours;
}

// Whether the colour counts as light: not what bmptable-prepare makes ink at
// its default threshold, by the same whole-number rule; cannot fail.
export function isLight({ red, green, blue }) {
  const { red: r, green: g, blue: b, scale, below } = darkRule;
  return (r * red + g * green + b * blue) * scale >= below;
}

// Whether the colour table puts a light colour at index 0, so that the
// table lists the paper; cannot fail.
export const lightFirst = (header) => header.colours.length > 0 && isLight(header.colours[0]);

// The colour as #rrggbb; cannot fail.
export const hexColour = ({ red, green, blue }) => `#${[red, green, blue].map((value) => value.toString(16).padStart(2, '0')).join('')}`;

// The stored bit of pixel (x, y), y being the row's label in the table;
// null past the end of the file.
export function storedBit(bitmap, x, y) {
  const at = pixelsFrom + (side - 1 - y) * rowBytes + (x >> 3);
  return at < bitmap.length ? (bitmap[at] >> (7 - (x & 7))) & 1 : null;
}
