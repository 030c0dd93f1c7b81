// What bmptable reads of a bitmap's header, and what it does not read but a
// user needs to know: where the rows really start and the colour table.

// Where bmptable reads the pixels, whatever the header says: 256 rows of 32
// bytes, one bit per pixel, from byte 62 on.
export const pixelsFrom = 62;
export const side = 256;
export const rowBytes = 32;
export const pixelByteCount = side * rowBytes;
const headerSize = 54;
const coreHeaderSize = 12;

// Half of the largest luminance: a colour at or above it is light.
const lightFrom = 127.5;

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
  const infoSize = u32(header, 14);
  const bitCount = u16(header, 28);
  return {
    width: u32(header, 18),
    height: u32(header, 22),
    bitCount,
    compression: u32(header, 30),
    dataOffset: u32(header, 10),
    infoSize,
    colours: colourTable(bytes, infoSize, bitCount, u32(header, 10)),
  };
}

// The colours of the table that follows the information header, as
// { red, green, blue } in index order: as many as the depth has, as far as
// the file and the data offset allow; none for a picture of more than 8 bits.
function colourTable(bytes, infoSize, bitCount, dataOffset) {
  if (bitCount < 1 || bitCount > 8) return [];
  const entrySize = infoSize === coreHeaderSize ? 3 : 4;
  const from = 14 + (infoSize >= coreHeaderSize ? infoSize : 40);
  const end = Math.min(bytes.length, dataOffset > from ? dataOffset : bytes.length);
  const colours = [];
  for (let at = from; at + 3 <= end && colours.length < 1 << bitCount; at += entrySize) {
    colours.push({ blue: bytes[at], green: bytes[at + 1], red: bytes[at + 2] });
  }
  return colours;
}

// The luminance of a colour of the table, 0 to 255; cannot fail.
export function luminance({ red, green, blue }) {
  return 0.2126 * red + 0.7152 * green + 0.0722 * blue;
}

// Whether the colour counts as light; cannot fail.
export const isLight = (colour) => luminance(colour) >= lightFrom;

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
