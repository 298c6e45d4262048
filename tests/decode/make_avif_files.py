#!/usr/bin/env python3
"""Makes the AVIF files of the decode tests with Debian's avifenc from patterned pictures drawn with Pillow, and
the pixels each must give: avifdec's decoding (libavif over its AV1 decoder, not the libheif and dav1d the
program reads them with), read by Pillow. Usage: make_avif_files.py FOLDER PROFILE_FOLDER, where PROFILE_FOLDER
is make_profile_files.py's (its display_p3.icc and srgb_builtin.icc).

For every NAME: NAME.avif and NAME.pixels (the width and height as two 32-bit little-endian numbers, then each
pixel as 0x00RRGGBB, alpha laid over white as the program does); for the Display P3 files also
NAME.unmanaged.pixels, avifdec's pixels unconverted. list.txt names them, one "NAME.avif MAX" a line:
the program's pixels must be within one level of these on average, and no channel more than MAX off.

The references: avifdec's 8-bit PNG, its chroma (of 4:2:0 and 4:2:2 pictures) brought to full size by repeating
each sample (-u nearest), as libheif 1.15 does; avifdec's default, bilinear, lands up to 90 levels away from that at
this pattern's sharp steps of blue. For Display P3 (nclx 12/13/1, or an ICC profile) that PNG's pixels converted
from display_p3.icc to srgb_builtin.icc by ImageMagick, perceptual intent, as make_profile_files.py makes its
references. avifdec applies no irot, imir or clap (libavif leaves them to the program showing the picture), so
for those files its picture is turned, mirrored or cropped here as the boxes say.

hostile/ holds the files made to break the reader, not in list.txt: sizes that lie in ispe, cut files, a grid of
10,000 tiles, a sequence of many frames."""
import os
import struct
import subprocess
import sys

from PIL import Image

from heif_boxes import HeifFile, grid_file, ispe, single_item

OUT = sys.argv[1]
PROFILES = sys.argv[2]
os.makedirs(OUT, exist_ok=True)
WORK = os.path.join(OUT, "sources")
os.makedirs(WORK, exist_ok=True)
HOSTILE = os.path.join(OUT, "hostile")
os.makedirs(HOSTILE, exist_ok=True)
CONVERT = "convert-im6.q16"


def pattern(width, height, seed, alpha=False):
    """Smooth ramps with a finer ripple in blue: what lossy coding keeps close, asymmetric so that a turn or a
    mirror shows. With alpha: transparent, opaque and every level between."""
    picture = Image.new("RGBA" if alpha else "RGB", (width, height))
    pixels = []
    for y in range(height):
        for x in range(width):
            r = (x * 255 // max(1, width - 1) + seed * 40) % 256
            g = (y * 255 // max(1, height - 1) + seed * 17) % 256
            b = (128 + ((x // 4 + y // 3) % 5) * 25 + seed * 29) % 256
            if alpha:
                a = 0 if x < width // 6 else 255 if x >= width * 5 // 6 else (x * 255 // max(1, width - 1))
                pixels.append((r, g, b, a))
            else:
                pixels.append((r, g, b))
    picture.putdata(pixels)
    return picture


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def source(name, picture, depth=8):
    path = os.path.join(WORK, name + ".png")
    picture.save(path)
    if depth > 8:
        deep = os.path.join(WORK, name + "-16.png")
        run(CONVERT, path, "-depth", "16", ("PNG64:" if picture.mode == "RGBA" else "PNG48:") + deep)
        return deep
    return path


def over_white(rgba):
    r, g, b, a = rgba
    return tuple((c * a + 255 * (255 - a) + 127) // 255 for c in (r, g, b))


listed = []


def write_pixels(path, rgba):
    with open(path, "wb") as f:
        f.write(struct.pack("<ii", *rgba.size))
        f.write(b"".join(struct.pack("<I", (r << 16) | (g << 8) | b) for r, g, b in map(over_white, rgba.getdata())))


def avif(name, picture, *options, depth=8, most=2, transform=None, p3=False):
    """NAME.avif by avifenc from picture, its reference from avifdec (transform: a function of Pillow's picture
    doing what the file's irot, imir or clap say; p3: converted from Display P3)."""
    path = os.path.join(OUT, name + ".avif")
    run("avifenc", "-s", "6", "-j", "1", "-d", str(depth), *options, source(name, picture, depth), path)
    decoded = os.path.join(WORK, name + "-avifdec.png")
    run("avifdec", "-d", "8", "-u", "nearest", path, decoded)
    if p3:
        with Image.open(decoded) as unmanaged:
            write_pixels(os.path.join(OUT, name + ".unmanaged.pixels"), unmanaged.convert("RGBA"))
        converted = os.path.join(WORK, name + "-avifdec-srgb.png")
        run(CONVERT, decoded, "-profile", os.path.join(PROFILES, "display_p3.icc"), "-intent", "Perceptual",
            "-profile", os.path.join(PROFILES, "srgb_builtin.icc"), converted)
        decoded = converted
    with Image.open(decoded) as picture:
        rgba = picture.convert("RGBA")
    if transform:
        rgba = transform(rgba)
    write_pixels(os.path.join(OUT, name + ".pixels"), rgba)
    listed.append("%s.avif %d" % (name, most))


# Bits and chroma: 8 bits in 4:2:0 (at an odd size), 4:2:2, 4:4:4 and grey (4:0:0); 10 and 12 bits.
avif("avif-420", pattern(37, 23, 1), "-y", "420")
avif("avif-422", pattern(64, 48, 2), "-y", "422")
avif("avif-444", pattern(64, 48, 3), "-y", "444")
avif("avif-grey", pattern(41, 30, 4), "-y", "400")
avif("avif-10-bit", pattern(64, 48, 5), "-y", "420", depth=10)
avif("avif-12-bit", pattern(48, 40, 6), "-y", "444", depth=12)
# 4:2:2 at an odd width and height, 10 bits: the last chroma column covers one luma column.
avif("avif-422-odd-10-bit", pattern(37, 23, 22), "-y", "422", depth=10)
# Alpha (its own AV1 item, 8 and 10 bits), laid over white.
avif("avif-alpha", pattern(64, 48, 7, alpha=True), "-y", "420")
avif("avif-alpha-10-bit", pattern(48, 32, 8, alpha=True), "-y", "444", depth=10)
# A grid of 3 x 2 tiles of 64 x 64, which avifenc cuts from one picture.
avif("avif-grid", pattern(192, 128, 9), "-y", "420", "-g", "3x2")
# Display P3: by nclx code points (primaries 12, transfer 13, matrix 1), and by an ICC profile. The level that
# libheif's and libavif's pixels may differ by before the conversion grows in dark saturated colours, where the
# conversion is steep: up to 11 levels in a channel here, while the average stays under half a level.
avif("avif-p3-nclx", pattern(64, 48, 10), "-y", "444", "--cicp", "12/13/1", p3=True, most=12)
avif("avif-p3-nclx-420", pattern(64, 48, 11), "-y", "420", "--cicp", "12/13/1", p3=True, most=12)
avif("avif-p3-icc", pattern(64, 48, 12), "-y", "444", "--icc", os.path.join(PROFILES, "display_p3.icc"), p3=True,
     most=12)
# Turned a quarter anticlockwise (irot 1), mirrored (imir: 0 top to bottom, 1 left to right), and cropped to its
# clean aperture: 40 x 30 pixels about the centre of 64 x 48, 4 pixels right and 2 down of it.
avif("avif-irot", pattern(64, 48, 13), "-y", "444", "--irot", "1", transform=lambda p: p.transpose(Image.ROTATE_90))
avif("avif-imir-0", pattern(64, 48, 14), "-y", "444", "--imir", "0",
     transform=lambda p: p.transpose(Image.FLIP_TOP_BOTTOM))
avif("avif-imir-1", pattern(64, 48, 15), "-y", "444", "--imir", "1",
     transform=lambda p: p.transpose(Image.FLIP_LEFT_RIGHT))
avif("avif-clap", pattern(64, 48, 16), "-y", "444", "--clap", "40,1,30,1,4,1,2,1",
     transform=lambda p: p.crop((32 + 4 - 20, 24 + 2 - 15, 32 + 4 + 20, 24 + 2 + 15)))
# A sequence (brand avis) of three frames: its first frame, which its meta box names as the primary picture.
frames = [source("avif-sequence-%d" % i, pattern(64, 48, 17 + i)) for i in range(3)]
run("avifenc", "-s", "6", "-j", "1", "-y", "420", *frames, os.path.join(OUT, "avif-sequence.avif"))
run("avifdec", "-d", "8", "-u", "nearest", "--index", "0", os.path.join(OUT, "avif-sequence.avif"),
    os.path.join(WORK, "seq-0.png"))
with Image.open(os.path.join(WORK, "seq-0.png")) as first:
    write_pixels(os.path.join(OUT, "avif-sequence.pixels"), first.convert("RGBA"))
listed.append("avif-sequence.avif 2")


def hostile(name, data):
    with open(os.path.join(HOSTILE, name), "wb") as f:
        f.write(data)


with open(os.path.join(OUT, "avif-420.avif"), "rb") as f:
    plain = f.read()
hostile("avif-cut.avif", plain[:len(plain) * 3 // 4])
hostile("avif-cut-in-meta.avif", plain[:200])
# Sizes that lie in ispe: 30000 x 30000 (over 200 million pixels), 9000 x 8000 (over the 64 million an AVIF picture
# may have), and 16 x 16 and 640 x 480 for a picture coded at 37 x 23.
for name, width, height in (("avif-30000-square", 30000, 30000), ("avif-9000-by-8000", 9000, 8000),
                            ("avif-ispe-too-small", 16, 16), ("avif-ispe-too-large", 640, 480)):
    heif = HeifFile(os.path.join(OUT, "avif-420.avif"), brand=b"avif")
    props = heif.items[heif.primary]["props"]
    heif.items[heif.primary]["props"] = [ispe(width, height) if p[4:8] == b"ispe" else p for p in props]
    heif.write(os.path.join(HOSTILE, name + ".avif"))
# The primary picture's AV1 data empty (as the fuzz target found it: libheif 1.15 hands dav1d an empty buffer).
heif = HeifFile(os.path.join(OUT, "avif-420.avif"), brand=b"avif")
heif.items[heif.primary]["data"] = b""
heif.write(os.path.join(HOSTILE, "avif-empty-data.avif"))
# Grids of one 64 x 64 tile repeated: 10,000 tiles, and 4096 (the most taken).
run("avifenc", "-s", "6", "-j", "1", "-y", "420", source("tile", pattern(64, 64, 20)), os.path.join(WORK, "tile.avif"))
tile_item = single_item(os.path.join(WORK, "tile.avif"), b"av01")
for name, rows, columns in (("avif-10000-tiles", 100, 100), ("avif-4096-tiles", 64, 64)):
    heif = HeifFile(brand=b"avif")
    tile = heif.add(b"av01", tile_item["data"], tile_item["props"])
    grid_file([tile] * (rows * columns), rows, columns, columns * 64, rows * 64, heif).write(
        os.path.join(HOSTILE, name + ".avif"))
# A sequence of 2,000 small frames (from a Y4M stream: avifenc takes its frames as one sequence): only its first
# is decoded.
y4m = os.path.join(WORK, "long.y4m")
with open(y4m, "wb") as f:
    f.write(b"YUV4MPEG2 W16 H16 F30:1 Ip A1:1 C420jpeg\n")
    for i in range(2000):
        f.write(b"FRAME\n" + bytes([(i * 7 + k) % 256 for k in range(256)]) + bytes([128]) * 128)
run("avifenc", "-s", "10", "-j", "1", y4m, os.path.join(HOSTILE, "avif-2000-frames.avif"))
# An ftyp box of AVIF's and nothing after it.
hostile("avif-not-avif.avif", b"\0\0\0\x18ftypavif\0\0\0\0mif1avif" + b"\0" * 64)

with open(os.path.join(OUT, "list.txt"), "w") as f:
    f.write("\n".join(listed) + "\n")
