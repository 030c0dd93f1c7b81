"""pillow_prepare.py PICTURE OUT.BMP: bmptable-prepare's job done by Pillow.

bench/prepare-compare's Pillow peer: the picture laid on white, scaled down
to fit 256 x 256 (a JPEG decoded first at the reduction that draft mode
picks, the largest that keeps it at least that size), made grey, thresholded
at 50 % and written as a 1-bit BMP, padded to 256 x 256 with white at the
bottom and the right. Run by Debian's /usr/bin/python3 (python3-pil)."""

import sys

from PIL import Image

SIDE = 256


def main(source, target):
    with Image.open(source) as picture:
        picture.draft("RGB", (SIDE, SIDE))
        picture = picture.convert("RGBA")
    picture.thumbnail((SIDE, SIDE))
    paper = Image.new("RGBA", picture.size, "white")
    paper.alpha_composite(picture)
    ink = paper.convert("L").point(lambda level: 255 if level >= 128 else 0, "1")
    square = Image.new("1", (SIDE, SIDE), 1)
    square.paste(ink, (0, 0))
    square.save(target, "BMP")


if __name__ == "__main__":
    main(*sys.argv[1:])
