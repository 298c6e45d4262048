#!/usr/bin/env python3
"""Makes the PNG, WebP, GIF and HEIC files of the decode and batch tests with Debian's own tools (ImageMagick's
convert-im6.q16; cwebp, img2webp and gif2webp of the webp package; heif-enc and heif-convert; libheif1 itself for
grey HEIC) from patterned pictures drawn with Pillow, and what Pillow reads from each. Usage: make_format_files.py FOLDER.

For every NAME: the picture file NAME.EXT, and NAME.pixels: the width and height (two 32-bit little-endian
numbers), then each pixel of the picture (of an animation, its first frame on its canvas) as Pillow reads it, as
0x00RRGGBB (32-bit little-endian), alpha laid over white as the program does: (c * a + 255 * (255 - a) + 127) // 255.
list.txt names them, one "NAME.EXT TOLERANCE" a line: how far each channel may be from Pillow's (0: exactly)."""
import os
import struct
import subprocess
import sys

from PIL import Image

from heif_boxes import HeifFile, box, grid_file, ispe, single_item
from heif_grey import write_grey_heic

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


def pixels_over_white(rgba):
    out = struct.pack("<ii", *rgba.size)
    out += b"".join(struct.pack("<I", (r << 16) | (g << 8) | b) for r, g, b in map(over_white, rgba.getdata()))
    return out


def reference(path):
    """What Pillow reads: the first frame, as RGBA, laid over white."""
    with Image.open(path) as picture:
        picture.seek(0)
        return pixels_over_white(picture.convert("RGBA"))


def on_screen(picture, size, at):
    """A first frame as browsers show it on a screen of size: transparent where the frame does not cover it
    (Pillow gives the background colour there)."""
    screen = Image.new("RGBA", size, (0, 0, 0, 0))
    screen.paste(picture.convert("RGBA"), at)
    return screen


listed = []


def keep(name, extension, tolerance=0, expected=None):
    """expected: the RGBA picture the file must give, instead of what Pillow reads from it."""
    path = os.path.join(OUT, name + "." + extension)
    with open(os.path.join(OUT, name + ".pixels"), "wb") as f:
        f.write(reference(path) if expected is None else pixels_over_white(expected))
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


def webp(name, picture, *options, tolerance=0):
    run("cwebp", "-quiet", *options, source(name, picture), "-o", os.path.join(OUT, name + ".webp"))
    keep(name, "webp", tolerance)


def animation(name, frames, *options, tolerance=0):
    """frames: pictures of one size; img2webp makes the animation, the first frame first."""
    command = ["img2webp", *options]
    for i, frame in enumerate(frames):
        command += ["-d", "100", source("%s-%d" % (name, i), frame)]
    run(*command, "-o", os.path.join(OUT, name + ".webp"))
    keep(name, "webp", tolerance)


def chunks(data):
    """A RIFF file's chunks after "RIFF", its size and "WEBP": (four-letter tag, whole chunk with its header)."""
    at, out = 12, []
    while at + 8 <= len(data):
        size = struct.unpack_from("<I", data, at + 4)[0]
        end = at + 8 + size + (size & 1)
        out.append((data[at:at + 4], data[at:end]))
        at = end
    return out


def riff(body):
    return b"RIFF" + struct.pack("<I", 4 + len(body)) + b"WEBP" + body


# WebP through libwebp's own tools: lossless and lossy, each with and without alpha, pictures of several bands,
# animations (their first frame), and one of 100,000 frames. Lossy pictures are decoded by the same libwebp
# version on both sides with the same upsampling: exact.
webp("webp-lossless", pattern(37, 23, 6), "-lossless")
webp("webp-lossless-alpha", pattern(29, 31, 7, alpha=True), "-lossless", "-exact")
webp("webp-lossy", pattern(45, 27, 8), "-q", "80")
webp("webp-lossy-alpha", pattern(33, 35, 9, alpha=True), "-q", "75")
webp("webp-lossy-wide", pattern(700, 300, 10), "-q", "90")
# Files of several of the parts the reader hands libwebp's incremental decoder at a time (64 KB).
webp("webp-lossy-parts", pattern(1200, 800, 15), "-q", "95")
webp("webp-lossless-alpha-parts", pattern(500, 400, 16, alpha=True), "-lossless", "-exact")
animation("webp-animated", [pattern(30, 20, 11, alpha=True), pattern(30, 20, 12)], "-lossless")
animation("webp-animated-lossy", [pattern(30, 20, 13), pattern(30, 20, 14)], "-lossy", "-q", "80")
animation("webp-small-animated", [pattern(4, 3, 19, alpha=True), pattern(4, 3, 20)], "-lossless")
with open(os.path.join(OUT, "webp-small-animated.webp"), "rb") as f:
    pieces = chunks(f.read())
first = next(whole for tag, whole in pieces if tag == b"ANMF")
with open(os.path.join(OUT, "webp-100000-frames.webp"), "wb") as f:
    f.write(riff(b"".join(whole for tag, whole in pieces if tag in (b"VP8X", b"ANIM")) + first * 100000))
keep("webp-100000-frames", "webp")


def gif(name, picture, *options):
    run(CONVERT, source(name, picture), *options, os.path.join(OUT, name + ".gif"))
    keep(name, "gif")


def gif_blocks(data):
    """A GIF file's header with its colour table, and its blocks: (kind, whole block) with kind "," (a frame with
    its colour table and data), "!" (an extension) or ";" (the trailer)."""
    flags = data[10]
    at = 13 + (3 << ((flags & 7) + 1) if flags & 0x80 else 0)
    head, out = data[:at], []
    while at < len(data):
        start, kind = at, chr(data[at])
        if kind == ",":
            local = data[at + 9]
            at += 10 + (3 << ((local & 7) + 1) if local & 0x80 else 0) + 1  # descriptor, table, code size
        elif kind == "!":
            at += 2
        else:
            out.append((kind, data[start:]))
            break
        while data[at] != 0:
            at += 1 + data[at]
        at += 1
        out.append((kind, data[start:at]))
    return head, out


# GIF through ImageMagick: flat colours, a dithered picture, transparency, interlaced, an animation (its first
# frame), a first frame smaller than the screen (held to the frame on a transparent screen, as browsers show it),
# a picture of several bands; one of 100,000 frames; and WebP made from a GIF by gif2webp.
gif("gif-blocks", blocks(30, 20, 2))
gif("gif-pattern", pattern(37, 23, 15))
gif("gif-transparent", blocks(29, 31, 3, alpha=True))
gif("gif-interlaced", pattern(41, 27, 16), "-interlace", "GIF")
gif("gif-wide", pattern(700, 300, 17))
run(CONVERT, "-delay", "10", source("gif-animated-0", pattern(30, 20, 18)), source("gif-animated-1", blocks(30, 20, 4)),
    os.path.join(OUT, "gif-animated.gif"))
keep("gif-animated", "gif")
run(CONVERT, "-delay", "10", source("gif-small-animated-0", blocks(4, 3, 7)), source("gif-small-animated-1", blocks(4, 3, 1)),
    os.path.join(OUT, "gif-small-animated.gif"))
keep("gif-small-animated", "gif")
run(CONVERT, source("gif-small-frame", blocks(20, 10, 5)), "-repage", "40x30+7+5", os.path.join(OUT, "gif-small-frame.gif"))
keep("gif-small-frame", "gif", expected=on_screen(blocks(20, 10, 5), (40, 30), (7, 5)))
run(CONVERT, source("gif-small-frame-clear", blocks(20, 10, 6, alpha=True)), "-repage", "40x30+7+5",
    os.path.join(OUT, "gif-small-frame-clear.gif"))
keep("gif-small-frame-clear", "gif", expected=on_screen(blocks(20, 10, 6, alpha=True), (40, 30), (7, 5)))
with open(os.path.join(OUT, "gif-small-animated.gif"), "rb") as f:
    head, pieces = gif_blocks(f.read())
extensions = []
for kind, whole in pieces:
    if kind == ",":
        first_gif = b"".join(extensions) + whole
        break
    extensions.append(whole)
with open(os.path.join(OUT, "gif-100000-frames.gif"), "wb") as f:
    f.write(head + first_gif * 100000 + b";")
keep("gif-100000-frames", "gif")
run("gif2webp", "-quiet", os.path.join(OUT, "gif-animated.gif"), "-o", os.path.join(OUT, "webp-from-gif.webp"))
keep("webp-from-gif", "webp")


# HEIC/HEIF: the pictures through heif-enc (libheif with x265), their reference decoded by heif-convert to PNG
# and read by Pillow. heif-enc makes plain pictures and alpha but no rotation, mirroring or grid of its own
# choosing, so those files are put together here from the items of pictures heif-enc made (heif_boxes.py).
def heif_enc(name, picture, *options):
    run("heif-enc", *options, source(name, picture), "-o", os.path.join(OUT, name + ".heic"))


def keep_heic(name, extension="heic"):
    """Kept with heif-convert's decoding as the reference, which goes through the same libheif and libde265
    versions: every pixel exact."""
    path = os.path.join(OUT, name + "." + extension)
    converted = os.path.join(WORK, name + "-heif-convert.png")
    run("heif-convert", path, converted)
    with open(os.path.join(OUT, name + ".pixels"), "wb") as f:
        f.write(reference(converted))
    listed.append("%s.%s 0" % (name, extension))


heif_enc("heic-plain", pattern(64, 64, 21), "-q", "90")
keep_heic("heic-plain")
heif_enc("heic-odd-size", pattern(37, 23, 22), "-q", "80")
keep_heic("heic-odd-size")
heif_enc("heic-alpha", pattern(64, 64, 23, alpha=True), "-q", "90")
keep_heic("heic-alpha")
# 10 bits a sample (heif-enc from a 16-bit PNG): libheif gives such a picture's planes at 10 bits, which the
# reader brings to 8 as libheif's own interleaved conversion does.
deep = os.path.join(WORK, "heic-10-bit-16.png")
run(CONVERT, source("heic-10-bit", pattern(48, 40, 27)), "-depth", "16", "PNG48:" + deep)
run("heif-enc", "-q", "90", "-b", "10", deep, "-o", os.path.join(OUT, "heic-10-bit.heic"))
keep_heic("heic-10-bit")
heif_enc("heif-named", pattern(64, 64, 24), "-q", "70")
os.replace(os.path.join(OUT, "heif-named.heic"), os.path.join(OUT, "heif-named.heif"))
keep_heic("heif-named", "heif")
# Turned a quarter anticlockwise (irot 1) and mirrored (imir, about either axis), from a 64 x 48 picture.
for name, extra in (("heic-rotated", box(b"irot", b"\x01")),
                    ("heic-mirrored", box(b"imir", b"\x00")),
                    ("heic-mirrored-other-axis", box(b"imir", b"\x01")),
                    ("heic-rotated-mirrored", None)):
    heif_enc(name, pattern(64, 48, 25), "-q", "90")
    heif = HeifFile(os.path.join(OUT, name + ".heic"))
    heif.items[heif.primary]["props"] += [extra] if extra else [box(b"irot", b"\x03"), box(b"imir", b"\x01")]
    heif.write(os.path.join(OUT, name + ".heic"))
    keep_heic(name)
# A grid of 3 x 2 tiles of 64 x 64, cut to 150 x 100, each tile its own picture.
TILES = os.path.join(WORK, "tiles")
os.makedirs(TILES, exist_ok=True)
whole = pattern(192, 128, 26)


def tile_item(name, picture):
    path = os.path.join(TILES, name + ".heic")
    picture.save(os.path.join(TILES, name + ".png"))
    run("heif-enc", "-q", "90", os.path.join(TILES, name + ".png"), "-o", path)
    return single_item(path)


heif = HeifFile()
tiles = []
for row in range(2):
    for column in range(3):
        item = tile_item("tile-%d-%d" % (row, column), whole.crop((column * 64, row * 64, column * 64 + 64, row * 64 + 64)))
        tiles.append(heif.add(b"hvc1", item["data"], item["props"]))
grid_file(tiles, 2, 3, 150, 100, heif).write(os.path.join(OUT, "heic-grid.heic"))
keep_heic("heic-grid")
# The grid turned and mirrored by irot and imir properties of its own, which libheif applies to the whole picture.
for name, extra in (("heic-grid-turned", [box(b"irot", b"\x01")]),
                    ("heic-grid-mirrored", [box(b"imir", b"\x00")]),
                    ("heic-grid-turned-mirrored", [box(b"irot", b"\x03"), box(b"imir", b"\x01")])):
    heif = HeifFile(os.path.join(OUT, "heic-grid.heic"))
    heif.items[heif.primary]["props"] += extra
    heif.write(os.path.join(OUT, name + ".heic"))
    keep_heic(name)
# A grid cropped by a clap property (widths, heights and offsets as fractions: 120 x 90 about the centre, 6 and
# 4 pixels off it), which libheif crops after putting the tiles together: read whole by libheif.
heif = HeifFile(os.path.join(OUT, "heic-grid.heic"))
heif.items[heif.primary]["props"] += [box(b"clap", struct.pack(">IIIIiIiI", 120, 1, 90, 1, 6, 1, -4, 1))]
heif.write(os.path.join(OUT, "heic-grid-cropped.heic"))
keep_heic("heic-grid-cropped")

# Grids of phones' largest photos in tiles of 512 x 512, as phones save them: 16320 x 12240 (200 megapixels, 32 x
# 24 tiles) and 12000 x 9000 (108 megapixels, 24 x 18 tiles), the last column and row of tiles cut off. Six coded
# tiles of smooth colours, placed (row * 2 + column) % 6 so that no two neighbours are the same tile; each tile an
# item of its own, as in phones' files (libheif's budget refuses one item decoded hundreds of times), the items of
# one coded tile sharing its data in the file. In large/, not in list.txt (never decoded whole): NAME.heic, and big-tile-K.pixels, heif-convert's
# decoding of tile K alone, with which heic_large_grid_test.cpp checks the picture tile by tile.
LARGE = os.path.join(OUT, "large")
os.makedirs(LARGE, exist_ok=True)


def smooth(seed):
    picture = Image.new("RGB", (512, 512))
    picture.putdata([((x // 2 + seed * 40) % 256, (y // 2 + seed * 70) % 256, ((x + y) // 4 + seed * 25) % 256)
                     for y in range(512) for x in range(512)])
    return picture


big_items = []
for k in range(6):
    big_items.append(tile_item("big-tile-%d" % k, smooth(k)))
    converted = os.path.join(TILES, "big-tile-%d-heif-convert.png" % k)
    run("heif-convert", os.path.join(TILES, "big-tile-%d.heic" % k), converted)
    with open(os.path.join(LARGE, "big-tile-%d.pixels" % k), "wb") as f:
        f.write(reference(converted))
for name, width, height in (("heic-grid-200mp", 16320, 12240), ("heic-grid-108mp", 12000, 9000)):
    rows, columns = (height + 511) // 512, (width + 511) // 512
    heif = HeifFile()
    placed = [heif.add(b"hvc1", big_items[(r * 2 + c) % 6]["data"], big_items[(r * 2 + c) % 6]["props"])
              for r in range(rows) for c in range(columns)]
    grid_file(placed, rows, columns, width, height, heif).write(os.path.join(LARGE, name + ".heic"))
# The 108-megapixel grid cropped: too large to read whole, and a crop is not read in tiles.
heif = HeifFile(os.path.join(LARGE, "heic-grid-108mp.heic"))
heif.items[heif.primary]["props"] += [box(b"clap", struct.pack(">IIIIiIiI", 11000, 1, 8000, 1, 0, 1, 0, 1))]
heif.write(os.path.join(LARGE, "heic-grid-108mp-cropped.heic"))


# Grey (one luma plane, chroma 4:0:0; heif-enc would make a grey PNG colour), libheif's encoder called directly,
# with and without alpha, at odd sizes (cropped by libheif). libheif gives them as RGB planes, the luma in all
# three; the alpha one catches an alpha plane taken from the wrong channel. Checked to be 4:0:0 in every coded
# picture (the alpha plane is one too).
def grey_heic(name, width, height, seed, alpha=False):
    luma = [(x * 7 + y * 13 + x * y + seed * 40) % 256 for y in range(height) for x in range(width)]
    levels = None
    if alpha:
        levels = [0 if (x + y) % 7 == 0 else 255 if (x + 2 * y) % 5 == 0 else (x * 13 + y * 5) % 256
                  for y in range(height) for x in range(width)]
    path = os.path.join(OUT, name + ".heic")
    write_grey_heic(path, width, height, luma, levels, quality=90)
    boxes = subprocess.run(["heif-info", "-d", path], check=True, capture_output=True, text=True).stdout
    formats = [line.split(":")[1].strip() for line in boxes.splitlines() if "chroma_format:" in line]
    if formats != ["0"] * (2 if alpha else 1):
        sys.exit("%s: chroma formats %s, not only 4:0:0" % (name, formats))
    keep_heic(name)


grey_heic("heic-grey", 37, 23, 28)
grey_heic("heic-grey-alpha", 41, 30, 29, alpha=True)

# Files made to break the readers (hostile/, not in list.txt): sizes that lie, cut files, a picture that would
# need more memory than its file suggests, a frame outside its canvas, a GIF without a frame.
HOSTILE = os.path.join(OUT, "hostile")
os.makedirs(HOSTILE, exist_ok=True)


def hostile(name, data):
    with open(os.path.join(HOSTILE, name), "wb") as f:
        f.write(data)


def vp8l_sized(data, width, height):
    """A lossless WebP file whose bitstream header declares width x height."""
    data = bytearray(data)
    at = data.index(b"VP8L") + 8
    bits = struct.unpack_from("<I", data, at + 1)[0] & ~0xFFFFFFF
    struct.pack_into("<I", data, at + 1, bits | (width - 1) | ((height - 1) << 14))
    return bytes(data)


with open(os.path.join(OUT, "webp-lossless.webp"), "rb") as f:
    lossless = f.read()
with open(os.path.join(OUT, "webp-animated.webp"), "rb") as f:
    animated = bytearray(f.read())
hostile("webp-cut.webp", lossless[:len(lossless) // 2])
hostile("webp-16384-square.webp", vp8l_sized(lossless, 16384, 16384))
# 80 million pixels is the most a lossless picture may have: at the limit (its data then runs out) and past it.
hostile("webp-lossless-at-limit.webp", vp8l_sized(lossless, 10000, 8000))
hostile("webp-lossless-past-limit.webp", vp8l_sized(lossless, 10000, 8001))
canvas = bytearray(animated)
at = canvas.index(b"VP8X") + 8
struct.pack_into("<I", canvas, at + 4, (20000 - 1) | (((20000 - 1) & 0xFF) << 24))
canvas[at + 8:at + 10] = struct.pack("<H", (20000 - 1) >> 8)
hostile("webp-canvas-20000-square.webp", bytes(canvas))
frame = bytearray(animated)
at = frame.index(b"ANMF") + 8
frame[at:at + 3] = (100).to_bytes(3, "little")  # x offset of 200 pixels on a canvas 30 wide
hostile("webp-frame-outside.webp", bytes(frame))

with open(os.path.join(OUT, "gif-pattern.gif"), "rb") as f:
    pattern_gif = f.read()
hostile("gif-cut.gif", pattern_gif[:len(pattern_gif) // 2])
screen = bytearray(pattern_gif)
screen[6:10] = struct.pack("<HH", 20000, 20000)
hostile("gif-screen-20000-square.gif", bytes(screen))
head, pieces = gif_blocks(pattern_gif)
frame_at = len(head) + sum(len(whole) for kind, whole in pieces[:[k for k, _ in pieces].index(",")])
wide = bytearray(pattern_gif)
wide[frame_at + 5:frame_at + 9] = struct.pack("<HH", 60000, 4000)  # a frame far wider than its screen
hostile("gif-frame-60000-by-4000.gif", bytes(wide))
hostile("gif-no-frame.gif", head + b";")

with open(os.path.join(OUT, "heic-plain.heic"), "rb") as f:
    plain_heic = f.read()
hostile("heic-cut.heic", plain_heic[:len(plain_heic) // 2])
hostile("heic-cut-in-meta.heic", plain_heic[:200])
# Sizes that lie: the primary's ispe of 30000 x 30000 (over 200 million pixels) and of 9000 x 8000 (over the
# 64 million a HEIC picture may have); a grid whose own data says 20000 x 20000 while its ispe says 150 x 100.
for name, width, height in (("heic-30000-square", 30000, 30000), ("heic-9000-by-8000", 9000, 8000)):
    heif = HeifFile(os.path.join(OUT, "heic-plain.heic"))
    props = heif.items[heif.primary]["props"]
    heif.items[heif.primary]["props"] = [ispe(width, height) if p[4:8] == b"ispe" else p for p in props]
    heif.write(os.path.join(HOSTILE, name + ".heic"))
# And sizes that lie about a picture coded in one piece: 16 x 16 and 640 x 480 for the 64 x 64 of heic-plain.
for name, width, height in (("heic-ispe-too-small", 16, 16), ("heic-ispe-too-large", 640, 480)):
    heif = HeifFile(os.path.join(OUT, "heic-plain.heic"))
    props = heif.items[heif.primary]["props"]
    heif.items[heif.primary]["props"] = [ispe(width, height) if p[4:8] == b"ispe" else p for p in props]
    heif.write(os.path.join(HOSTILE, name + ".heic"))
heif = HeifFile(os.path.join(OUT, "heic-grid.heic"))
heif.items[heif.primary]["data"] = bytes([0, 0, 1, 2]) + struct.pack(">HH", 20000, 20000)
heif.write(os.path.join(HOSTILE, "heic-grid-lies.heic"))
# Grids whose tiles lie: a tile whose ispe says 128 x 128 among tiles of 64 x 64; one whose ispe says 64 x 64 over
# a coded picture of 128 x 128; tiles of 64 x 64 in 3 x 2 that cannot cover the 200 x 100 pixels the grid says.
heif = HeifFile(os.path.join(OUT, "heic-grid.heic"))
third = [i for i, item in sorted(heif.items.items()) if item["type"] == b"hvc1"][2]
heif.items[third]["props"] = [ispe(128, 128) if p[4:8] == b"ispe" else p for p in heif.items[third]["props"]]
heif.write(os.path.join(HOSTILE, "heic-grid-tile-says-larger.heic"))
heif = HeifFile(os.path.join(OUT, "heic-grid.heic"))
small = tile_item("tile-large", pattern(128, 128, 30))
heif.items[third]["data"] = small["data"]
heif.items[third]["props"] = [ispe(64, 64) if p[4:8] == b"ispe" else p for p in small["props"]]
heif.write(os.path.join(HOSTILE, "heic-grid-tile-coded-larger.heic"))
heif = HeifFile(os.path.join(OUT, "heic-grid.heic"))
heif.items[heif.primary]["data"] = bytes([0, 0, 1, 2]) + struct.pack(">HH", 200, 100)
heif.items[heif.primary]["props"] = [ispe(200, 100)]
heif.write(os.path.join(HOSTILE, "heic-grid-not-covered.heic"))
# Tiles that say 8000 x 8000, two in a row: a row of 128 million pixels, more than a row may hold.
heif = HeifFile(os.path.join(OUT, "heic-grid.heic"))
coded = sorted(i for i, item in heif.items.items() if item["type"] == b"hvc1")
for i in coded:
    heif.items[i]["props"] = [ispe(8000, 8000) if p[4:8] == b"ispe" else p for p in heif.items[i]["props"]]
heif.items[heif.primary]["data"] = bytes([0, 0, 0, 1]) + struct.pack(">HH", 16000, 8000)
heif.items[heif.primary]["props"] = [ispe(16000, 8000)]
heif.refs = [(b"dimg", heif.primary, coded[:2])]
heif.write(os.path.join(HOSTILE, "heic-grid-row-too-large.heic"))
# Grids of one tile repeated: 10,000 tiles, and 4096 (the most taken) and 4097 tiles for the header check.
for name, rows, columns in (("heic-10000-tiles", 100, 100), ("heic-4096-tiles", 64, 64), ("heic-4097-tiles", 17, 241)):
    heif = HeifFile()
    tile = heif.add(b"hvc1", single_item(os.path.join(TILES, "tile-0-0.heic"))["data"],
                    single_item(os.path.join(TILES, "tile-0-0.heic"))["props"])
    grid_file([tile] * (rows * columns), rows, columns, columns * 64, rows * 64, heif).write(
        os.path.join(HOSTILE, name + ".heic"))
# A grid of grids: 8 x 8 grids, each of 8 x 8 of one tile: 4096 tiles decoded from three items, past libheif's
# budget of decodes (two for each item, at least 2000).
heif = HeifFile()
tile = heif.add(b"hvc1", single_item(os.path.join(TILES, "tile-0-0.heic"))["data"],
                single_item(os.path.join(TILES, "tile-0-0.heic"))["props"])
inner = grid_file([tile] * 64, 8, 8, 512, 512, heif).primary
heif.items[inner]["hidden"] = True
grid_file([inner] * 64, 8, 8, 4096, 4096, heif).write(os.path.join(HOSTILE, "heic-grid-of-grids.heic"))
# Overlays (iovl) whose canvas is far larger than their ispe, which libheif makes whole before it shows any of it:
# the primary picture, 64 x 64 by its ispe on a canvas of 20000 x 20000; and the one tile of a grid of 64 x 64, its
# canvas 8001 x 8000 (one row of 8001 pixels past the 64 million a picture decoded whole may have).
def overlay(heif, tile, width, height, hidden):
    data = bytes([0, 0]) + struct.pack(">HHHHHHhh", 0, 0, 0, 0xFFFF, width, height, 0, 0)
    item = heif.add(b"iovl", data, [ispe(64, 64)], hidden=hidden)
    heif.refs.append((b"dimg", item, [tile]))
    return item
plain_item = single_item(os.path.join(OUT, "heic-plain.heic"))
heif = HeifFile()
heif.primary = overlay(heif, heif.add(b"hvc1", plain_item["data"], plain_item["props"]), 20000, 20000, False)
heif.write(os.path.join(HOSTILE, "heic-overlay-canvas-20000-square.heic"))
heif = HeifFile()
tile = overlay(heif, heif.add(b"hvc1", plain_item["data"], plain_item["props"]), 8001, 8000, True)
grid_file([tile], 1, 1, 64, 64, heif).write(os.path.join(HOSTILE, "heic-grid-of-overlay.heic"))

with open(os.path.join(OUT, "list.txt"), "w") as f:
    f.write("\n".join(listed) + "\n")
