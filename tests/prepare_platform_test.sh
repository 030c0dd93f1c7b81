#!/bin/sh
# bmptable-prepare built for another platform against the native program:
#   prepare_platform_test.sh [--crlf] NATIVE COMMAND...
# runs NATIVE and COMMAND (the other build, with what runs it: wine, or node
# and the page's module) on the same pictures, made here by ImageMagick and
# Pillow, with the same options, each in a folder of its own, and fails
# unless the statuses, both consoles and BASE.BMP are the same, byte for byte.
# With --crlf, COMMAND's console ends its lines with CR LF, as a Windows
# program's text does, where the native one has LF.
set -u
crlf=false
[ "$1" = --crlf ] && { crlf=true; shift; }
native=$1
shift
command -v convert >/dev/null 2>&1 || { echo "skipped: no convert (Debian: imagemagick)"; exit 77; }
python=
for candidate in /usr/bin/python3 python3; do
  "$candidate" -c 'import PIL' 2>/dev/null && { python=$candidate; break; }
done
[ -n "$python" ] || { echo "skipped: no Python with PIL (Debian: python3-pil)"; exit 77; }
command -v cjpeg >/dev/null 2>&1 || { echo "skipped: no cjpeg (Debian: libjpeg-turbo-progs)"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
mkdir pictures
(
  cd pictures || exit 1
  # A drawing, 16 bits a sample; semi-transparent colours around the
  # threshold, as at anti-aliased edges; photographs (plasma), baseline,
  # progressive, turned by their EXIF orientation and large enough to be
  # decoded reduced; a GIF with a transparent colour; every Netpbm kind; a BMP.
  convert -size 300x200 gradient:red-blue -fill black -draw "circle 150 100 150 40" drawing.png &&
  convert -size 256x200 gradient:"rgba(40,40,40,0.9)"-"rgba(220,220,220,0.2)" -fill "rgba(120,120,120,0.55)" \
    -draw "circle 128 100 128 30" semi.png &&
  convert -seed 7 -size 640x480 plasma:fractal -quality 85 photo.jpg &&
  convert photo.jpg -interlace JPEG -colorspace Gray progressive.jpg &&
  "$python" -c "from PIL import Image; exif = Image.Exif(); exif[0x0112] = 6
Image.open('photo.jpg').save('turned.jpg', quality=90, exif=exif)" &&
  convert -seed 3 -size 2400x1800 plasma:fractal -quality 80 large.jpg &&
  # The Huffman decoder's edges: a large colour progressive JPEG, one with a
  # restart marker every row of blocks (cjpeg),
  # and one cut short in its data.
  convert large.jpg -interlace JPEG large-progressive.jpg &&
  convert photo.jpg ppm:- | cjpeg -restart 1 -quality 85 > restart.jpg &&
  head -c 60000 large.jpg > cut.jpg &&
  convert drawing.png -transparent black -colors 16 palette.gif &&
  convert drawing.png -monochrome bits.pbm &&
  convert drawing.png -colorspace Gray grey.pgm &&
  convert drawing.png -depth 16 colour.ppm &&
  convert semi.png alpha.pam &&
  convert drawing.png -type Palette picture.bmp &&
  head -c 700 drawing.png > broken.png &&
  printf 'not a picture\n' > text.txt
) || { echo "ImageMagick could not make the pictures"; exit 1; }

failed=0
# Runs one side in its own folder: status, consoles and BASE.BMP there.
run_once() {
  rm -rf "$side" && mkdir "$side" && cp "pictures/$picture" "$side/" || exit 1
  if [ "$from_input" = true ]; then
    (cd "$side" && "$@" >stdout 2>stderr <"$picture"; echo $? >status)
  else
    (cd "$side" && "$@" >stdout 2>stderr; echo $? >status)
  fi
}
# The other side is run again, once, when it ends with status 1 and says
# nothing at all, which the program never does (each of its failures says
# why) but Wine now and then does on a busy machine; a second such end fails
# the test as any difference does.
run() {
  side=$1
  shift
  run_once "$@"
  if [ "$side" = other ] && [ "$(cat other/status)" = 1 ] && [ ! -s other/stdout ] && [ ! -s other/stderr ]; then
    echo "$picture, options '$options': the other build ended with status 1 and no word; run again"
    run_once "$@"
  fi
}
# Windows' line ends made LF; fails, saying so, where a line has none.
from_crlf() {
  for console in stdout stderr; do
    lines=$(tr -cd '\n' <"other/$console" | wc -c)
    ends=$(grep -c "$(printf '\r')\$" "other/$console")
    tr -d '\r' <"other/$console" >"other/$console.lf" && mv "other/$console.lf" "other/$console"
    [ "$lines" = "$ends" ] || { echo "$picture, options '$options': a line of $console does not end in CR LF"; return 1; }
  done
}
# Fails the test where the two runs differ. The list of the formats read
# may be shorter in the other build (below).
compare() {
  [ "$crlf" = false ] || from_crlf || failed=1
  for side in native other; do
    sed 's/(it reads [^)]*)/(it reads FORMATS)/' "$side/stderr" >"$side/stderr.any" && mv "$side/stderr.any" "$side/stderr"
  done
  for file in status stdout stderr BASE.BMP; do
    if [ -e "native/$file" ] || [ -e "other/$file" ]; then
      cmp -s "native/$file" "other/$file" || {
        echo "$picture, options '$options': $file differs"
        diff "native/$file" "other/$file" | head -8
        failed=1
      }
    fi
  done
}
# Each picture by its name; and two on standard input (-), which Windows
# gives as text unless the program asks for bytes.
from_input=false
for picture in drawing.png semi.png photo.jpg progressive.jpg turned.jpg large.jpg large-progressive.jpg restart.jpg \
  cut.jpg palette.gif bits.pbm grey.pgm colour.ppm alpha.pam picture.bmp broken.png text.txt; do
  for options in "" "-d -t 40 -c" "-i -f -a 10,20"; do
    # shellcheck disable=SC2086 # the options are separate words
    run native "$native" $options "$picture" BASE
    # shellcheck disable=SC2086
    run other "$@" $options "$picture" BASE
    compare
  done
done
from_input=true
options='- (standard input)'
for picture in drawing.png photo.jpg; do
  run native "$native" - BASE
  run other "$@" - BASE
  compare
done

# The formats a build may be made without: the other build lists each in
# --help and prepares it as the native one does, or lists it nowhere and
# refuses it, naming it, with the command that converts it.
(
  cd pictures || exit 1
  # WebP lossy, lossless, with alpha and animated; TIFF of every codec the
  # other builds have (none, LZW, PackBits, deflate, JPEG, CCITT group 4)
  # and of two pages; a WebP and a TIFF cut short.
  convert drawing.png drawing.webp && convert semi.png -define webp:lossless=true lossless.webp &&
    convert semi.png -quality 80 alpha.webp && convert -delay 10 drawing.png semi.png -loop 0 animated.webp &&
    convert drawing.png drawing.tiff && convert drawing.png -compress LZW lzw.tiff &&
    convert drawing.png -compress RLE packbits.tiff && convert semi.png -compress Zip deflate.tiff &&
    convert photo.jpg -compress JPEG -quality 80 jpeg.tiff && convert drawing.png -monochrome -compress Group4 g4.tiff &&
    convert drawing.png photo.jpg -compress LZW pages.tiff && convert drawing.png -colors 16 drawing.xpm &&
    head -c 900 lossless.webp > broken.webp && head -c 2000 lzw.tiff > broken.tiff &&
    printf '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30"><rect width="20" height="30"/></svg>\n' \
      >drawing.svg
) || { echo "ImageMagick could not make the WebP, TIFF and XPM pictures"; exit 1; }
from_input=false
options=''
# In the pictures' folder: the page's module is given the picture's bytes
# even for --help.
(cd pictures && "$@" --help drawing.png BASE) 2>&1 | tr -d '\r' | tr '\n' ' ' >help
# The one format's check: its name in --help, its picture (with $options),
# its conversion.
check_optional() {
  name=$1 picture=$2 conversion=$3
  shift 3
  # shellcheck disable=SC2086 # the options are separate words
  run native "$native" $options "$picture" BASE
  # shellcheck disable=SC2086
  run other "$@" $options "$picture" BASE
  refusal="^bmptable-prepare: $picture: .*$name.*, which this build of bmptable-prepare does not read; convert it first: $conversion\$"
  if grep -q "${name}[,;]\| $name or\| or $name" help; then
    compare
    return
  fi
  [ "$crlf" = false ] || from_crlf || failed=1
  if [ "$(cat other/status)" != 2 ] || [ -e other/BASE.BMP ] || ! grep -q "$refusal" other/stderr; then
    echo "$picture: neither read nor refused with its conversion, status $(cat other/status):"
    cat other/stderr
    failed=1
  elif [ "$(cat native/status)" != 0 ]; then
    echo "$picture: the native build does not read it"
    failed=1
  else
    echo "$picture: $name refused, as this build does not read it"
  fi
}
for picture in drawing.webp lossless.webp alpha.webp animated.webp broken.webp; do
  check_optional WebP "$picture" "dwebp PICTURE -o picture.png" "$@"
done
for picture in drawing.tiff lzw.tiff packbits.tiff deflate.tiff jpeg.tiff g4.tiff pages.tiff broken.tiff; do
  check_optional TIFF "$picture" "convert PICTURE picture.png" "$@"
done
options=--frame=2
check_optional WebP animated.webp "dwebp PICTURE -o picture.png" "$@"
check_optional TIFF pages.tiff "convert PICTURE picture.png" "$@"
options=''
check_optional SVG drawing.svg "rsvg-convert -o picture.png PICTURE" "$@"
check_optional XPM drawing.xpm "convert PICTURE picture.png" "$@"
[ "$failed" = 0 ] && echo "the same statuses, consoles and BASE.BMP on every picture"
exit "$failed"
