// Decoding a picture file for the page: the browser's WebCodecs ImageDecoder
// (every value as stored: no premultiplied alpha, no colour conversion,
// never through a canvas), the file's type told by bmptable-prepare's own
// test. decodePicture() is all the page uses of it.
import { fileType, limits } from './facts.js';
import { fileTypeOf } from './prepare-program.js';

// The largest picture taken, as bmptable-prepare takes it, checked before
// its pixels are copied out.
const { maxSide, maxPixels } = limits;

// The MIME type of each file type the browser decodes for the page.
const mimeTypes = new Map([
  [fileType.png, 'image/png'],
  [fileType.jpeg, 'image/jpeg'],
  [fileType.gif, 'image/gif'],
  [fileType.bmp, 'image/bmp'],
]);

// What a file's first bytes say it is, by bmptable-prepare's own test: its
// MIME type when the browser can decode it, or a name for what it is; null
// when they say nothing.
async function sniff(bytes) {
  const { type, what } = await fileTypeOf(bytes);
  if (type === fileType.unknown) return null;
  return { type: mimeTypes.get(type) ?? null, what };
}

// The picture as it is shown: the frame's pixels turned clockwise by
// rotation degrees, then mirrored left to right when flip is set, as the
// browser does for a JPEG's EXIF orientation; cannot fail.
function upright(picture, rotation, flip) {
  if (rotation === 0 && !flip) return picture;
  const { width: w, height: h } = picture;
  const turned = rotation === 90 || rotation === 270;
  const width = turned ? h : w;
  const height = turned ? w : h;
  const from = new Uint32Array(picture.rgba.buffer);
  const rgba = new Uint8Array(width * height * 4);
  const to = new Uint32Array(rgba.buffer);
  for (let row = 0; row < height; ++row) {
    for (let column = 0; column < width; ++column) {
      const x = flip ? width - 1 - column : column;
      let at;
      if (rotation === 90) at = (h - 1 - x) * w + row;
      else if (rotation === 180) at = (h - 1 - row) * w + (w - 1 - x);
      else if (rotation === 270) at = x * w + (w - 1 - row);
      else at = row * w + x;
      to[row * width + column] = from[at];
    }
  }
  return { width, height, rgba };
}

const saveAs = 'Open it in a picture editor and save it as PNG (or export it as a 256 × 256, 1-bit BMP), then open that here.';

// Frame frameIndex (from 0; the last when there are fewer) of file ({ name,
// bytes, type }, its type the browser's MIME type, maybe empty) as { width,
// height, rgba, frame, frames }, four bytes a pixel, straight alpha, rows
// from the top, turned upright, frame the one decoded and frames the count
// of them; or { failure } saying what the file is and what to do. Never
// rejects.
export async function decodePicture({ name: fileName, bytes, type: givenType }, frameIndex = 0) {
  const sniffed = await sniff(bytes);
  const type = sniffed ? sniffed.type : (givenType?.startsWith('image/') ? givenType : null);
  if (!type) {
    return { failure: `"${fileName}" is ${sniffed?.what ?? 'not a picture the page knows (it is no PNG, JPEG, GIF or BMP)'}: the page takes PNG, JPEG, GIF and BMP pictures. ${saveAs}` };
  }
  if (typeof ImageDecoder === 'undefined' || !(await ImageDecoder.isTypeSupported(type))) {
    return { failure: `This browser cannot decode ${type} pictures for the page (it has no WebCodecs ImageDecoder for them). Use a current Chromium, Chrome or Edge, or prepare the picture with bmptable-prepare on the command line.` };
  }
  let decoder;
  try {
    decoder = new ImageDecoder({ data: bytes, type, premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
    // The whole file is there, so that the count is known once it is read.
    await decoder.completed;
    await decoder.tracks.ready;
    const frames = Math.max(1, decoder.tracks.selectedTrack?.frameCount ?? 1);
    const frame = Math.max(0, Math.min(frames - 1, frameIndex));
    const { image } = await decoder.decode({ frameIndex: frame });
    try {
      const { x, y, width, height } = image.visibleRect;
      if (width > maxSide || height > maxSide || width * height > maxPixels) {
        return { failure: `"${fileName}" is ${width} × ${height} pixels, larger than the page takes (${maxSide} a side and ${maxPixels / 2 ** 20} M pixels in all). Make it smaller in a picture editor, then open it again.` };
      }
      const rgba = new Uint8Array(width * height * 4);
      await image.copyTo(rgba, { format: 'RGBA', rect: { x, y, width, height } });
      return { ...upright({ width, height, rgba }, image.rotation ?? 0, image.flip ?? false), frame, frames };
    } finally {
      image.close();
    }
  } catch (error) {
    return { failure: `"${fileName}" looks like ${sniffed?.what ?? type}, but the browser could not decode it (${error.message ?? error}): it is likely damaged or cut short. ${saveAs}` };
  } finally {
    decoder?.close();
  }
}
