// Bitmaps of every kind the page must show, built in code, and the bundled
// example read where it lies.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const fileHeaderSize = 14;
const infoHeaderSize = 40;
const v4HeaderSize = 108;
const pixelsFrom = 62;
const pixelByteCount = 8192;

// A Windows bitmap: the file header, an information header of headerSize
// bytes (the fields the program reads at their usual places), the colour
// table and the pixel bytes, with bfOffBits pointing at the pixels. Throws
// when a field does not fit its bytes.
function bitmapFile({ width = 256, height = 256, bitCount = 1, compression = 0, headerSize = infoHeaderSize,
  colourTable = Buffer.from([0, 0, 0, 0, 255, 255, 255, 0]), pixels }) {
  const headers = Buffer.alloc(fileHeaderSize + headerSize);
  const offset = headers.length + colourTable.length;
  headers.write('BM', 0, 'latin1');
  headers.writeUInt32LE(offset + pixels.length, 2);
  headers.writeUInt32LE(offset, 10);
  headers.writeUInt32LE(headerSize, 14);
  headers.writeUInt32LE(width, 18);
  headers.writeUInt32LE(height, 22);
  headers.writeUInt16LE(1, 26);
  headers.writeUInt16LE(bitCount, 28);
  headers.writeUInt32LE(compression, 30);
  headers.writeUInt32LE(pixels.length, 34);
  return Buffer.concat([headers, colourTable, pixels]);
}

export const fuji = readFileSync(fileURLToPath(new URL('../../examples/FUJI.BMP', import.meta.url)));

// Every pixel of index 0: 65,536 entries, the largest table there is.
export const allIndexZero = bitmapFile({ pixels: Buffer.alloc(pixelByteCount, 0) });

// The example cut off in the middle of its 101st row.
export const endsEarly = fuji.subarray(0, pixelsFrom + 100 * 32 + 17);

// An 8-bit run-length-encoded picture: each row one run of 256 pixels of
// index 0 (two runs of 128) and an end of line, then the end of the bitmap.
const rle8Row = [128, 0, 128, 0, 0, 0];
const rle8Pixels = Buffer.from([...Array(256).fill(rle8Row).flat(), 0, 1]);
const greyTable = Buffer.from(Array.from({ length: 256 }, (_, index) => [index, index, index, 0]).flat());
export const compressed = bitmapFile({ bitCount: 8, compression: 1, colourTable: greyTable, pixels: rle8Pixels });

// The example's pixels behind a 108-byte V4 header: they start at byte 130,
// so the program, reading from byte 62, takes header bytes as pixels.
export const v4Header = bitmapFile({ headerSize: v4HeaderSize, pixels: fuji.subarray(pixelsFrom) });

// The example with its two colours swapped in the colour table, white at
// index 0: the same stored bits, so the same table, now of the paper.
export const whiteFirst = Buffer.from(fuji);
whiteFirst.set([255, 255, 255, 0, 0, 0, 0, 0], 54);

// No pixel of index 0: a table of no entries.
export const noIndexZero = bitmapFile({ pixels: Buffer.alloc(pixelByteCount, 0xff) });
