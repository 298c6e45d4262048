#!/usr/bin/env python3
"""Makes the PNG, WebP and GIF files of the decode and batch tests with Debian's own tools (ImageMagick's
convert-im6.q16; cwebp, img2webp and gif2webp of the webp package) from patterned pictures drawn with Pillow,
and what Pillow reads from each. Usage: make_format_files.py FOLDER.

For every NAME: the picture file NAME.EXT, and NAME.pixels: the width and height (two 32-bit little-endian
numbers), then each pixel of the picture (of an animation, its first frame on its canvas) as Pillow reads it, as
0x00RRGGBB (32-bit little-endian), alpha laid over white as the program does: (c * a + 255 * (255 - a) + 127) // 255.
list.txt names them, one "NAME.EXT TOLERANCE" a line: how far each channel may be from Pillow's (0: exactly)."""
import os
import struct
import subprocess
import sys

from PIL import Image

OUT = sys.argv[1]
os.makedirs(OUT, exist_ok=True)
WORK = os.path.join(OUT, "sources")
os.makedirs(WORK, exist_ok=True)
CONVERT = "convert-im6.q16"


def pattern(width, height, seed, alpha=False):
    """An asymmetric picture: no two neighbours alike, no symmetry a flip or a channel swap would hide. With
    alpha: every level from transparent to opaque, fully transparent and fully opaque pixels among them."""
    picture = Image.new("RGBA" if alpha else "RGB", (width, height))
    pixels = []
    for y in range(height):
        for x in range(width):
            r = (x * 7 + y * 3 + seed * 40) % 256
            g = (x * 2 + y * 11 + seed * 17) % 256
            b = (x * y + 3 * x + seed * 29) % 256
            if alpha:
                a = 0 if (x + y) % 7 == 0 else 255 if (x + 2 * y) % 5 == 0 else (x * 13 + y * 5) % 256
                pixels.append((r, g, b, a))
            else:
                pixels.append((r, g, b))
    picture.putdata(pixels)
    return picture


def blocks(width, height, seed, alpha=False):
    """Flat blocks of a few colours: what a palette (GIF, PNG8) keeps exactly."""
    colours = [(230, 20, 40), (20, 200, 60), (30, 40, 220), (250, 240, 10), (0, 0, 0), (255, 255, 255), (120, 60, 200)]
    picture = Image.new("RGBA", (width, height))
    pixels = []
    for y in range(height):
        for x in range(width):
            r, g, b = colours[(x // 3 + y // 2 * 2 + seed) % len(colours)]
            a = 0 if alpha and (x // 4 + y // 3) % 4 == 0 else 255
            pixels.append((r, g, b, a))
    picture.putdata(pixels)
    return picture if alpha else picture.convert("RGB")


def source(name, picture):
    path = os.path.join(WORK, name + ".png")
    picture.save(path)
    return path


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def over_white(rgba):
    r, g, b, a = rgba
    return tuple((c * a + 255 * (255 - a) + 127) // 255 for c in (r, g, b))


def reference(path):
    """What Pillow reads: the first frame, as RGBA, laid over white."""
    with Image.open(path) as picture:
        picture.seek(0)
        rgba = picture.convert("RGBA")
        out = struct.pack("<ii", *rgba.size)
        out += b"".join(struct.pack("<I", (r << 16) | (g << 8) | b) for r, g, b in map(over_white, rgba.getdata()))
        return out


listed = []


def keep(name, extension, tolerance=0):
    path = os.path.join(OUT, name + "." + extension)
    with open(os.path.join(OUT, name + ".pixels"), "wb") as f:
        f.write(reference(path))
    listed.append("%s.%s %d" % (name, extension, tolerance))


def png(name, picture, *options, prefix=""):
    run(CONVERT, source(name, picture), *options, prefix + os.path.join(OUT, name + ".png"))
    keep(name, "png")


# PNG through ImageMagick: 8-bit colour with and without alpha, grey, a palette with transparency, interlaced,
# and a picture of several bands.
png("png-rgb", pattern(37, 23, 1), "-define", "png:color-type=2")
png("png-rgba", pattern(29, 31, 2, alpha=True), "-define", "png:color-type=6")
png("png-grey", pattern(33, 17, 3).convert("L"), "-define", "png:color-type=0")
png("png-palette-alpha", blocks(30, 20, 1, alpha=True), prefix="PNG8:")
png("png-interlaced-rgba", pattern(41, 27, 4, alpha=True), "-interlace", "PNG", "-define", "png:color-type=6")
png("png-wide-rgb", pattern(700, 300, 5), "-define", "png:color-type=2")

with open(os.path.join(OUT, "list.txt"), "w") as f:
    f.write("\n".join(listed) + "\n")
