#!/usr/bin/env python3
"""Makes the PNG files of the decode tests and the pixels each must give, written here from first principles
(zlib and the PNG chunk layout, no image library). Usage: make_png_files.py FOLDER.

For every NAME: NAME.png, and NAME.pixels: the width and height (two 32-bit little-endian numbers), then each
pixel as 0x00RRGGBB (32-bit little-endian), samples brought to 8 bits (low depths spread over 0-255, 16 bits
rounded: (x * 255 + 32767) // 65535), alpha or tRNS transparency laid over white, rounded to nearest.
list.txt names them all, one a line."""
import os
import struct
import sys
import zlib

OUT = sys.argv[1]
os.makedirs(OUT, exist_ok=True)

CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}  # colour type -> samples per pixel
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def pack_row(samples, depth):
    """One scanline's samples packed at depth, with filter type 0 before it."""
    out = bytearray([0])
    if depth == 16:
        for s in samples:
            out += struct.pack(">H", s)
    elif depth == 8:
        out += bytes(samples)
    else:
        per = 8 // depth
        for i in range(0, len(samples), per):
            byte = 0
            for j in range(per):
                value = samples[i + j] if i + j < len(samples) else 0
                byte |= value << (8 - depth * (j + 1))
            out.append(byte)
    return out


def encode(width, height, depth, colour, pixels, palette=None, trns=None, interlace=False):
    """pixels[y][x] is a tuple of samples. Returns the PNG file's bytes."""
    raw = bytearray()
    if not interlace:
        for y in range(height):
            raw += pack_row([s for x in range(width) for s in pixels[y][x]], depth)
    else:
        for x0, y0, dx, dy in ADAM7:
            xs = list(range(x0, width, dx))
            if not xs:
                continue
            for y in range(y0, height, dy):
                raw += pack_row([s for x in xs for s in pixels[y][x]], depth)
    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 1 if interlace else 0))
    if palette is not None:
        data += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    if trns is not None:
        data += chunk(b"tRNS", trns)
    data += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    data += chunk(b"IEND", b"")
    return data


def to8(value, depth):
    if depth == 16:
        return (value * 255 + 32767) // 65535
    return value * 255 // ((1 << depth) - 1)


def over_white(r, g, b, a):
    return tuple((c * a + 255 * (255 - a) + 127) // 255 for c in (r, g, b))


def pattern(width, height, depth, channels, seed):
    """Asymmetric samples: gradients that differ per channel, with a grain, covering the depth's range."""
    top = (1 << depth) - 1
    state = seed
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            samples = []
            for c in range(channels):
                state = (state * 1103515245 + 12345) & 0x7FFFFFFF
                samples.append(((x * 37 + y * 101 + c * 59) * (top // 7 + 1) + (state >> 8)) % (top + 1))
            row.append(tuple(samples))
        rows.append(row)
    return rows


def expected(width, height, depth, colour, pixels, palette=None, trns=None):
    out = []
    key = None
    if trns is not None and colour == 0:
        key = (struct.unpack(">H", trns)[0],)
    if trns is not None and colour == 2:
        key = struct.unpack(">HHH", trns)
    for y in range(height):
        for x in range(width):
            s = pixels[y][x]
            if colour == 3:
                r, g, b = palette[s[0]]
                a = trns[s[0]] if trns is not None and s[0] < len(trns) else 255
            elif colour in (0, 4):
                r = g = b = to8(s[0], depth)
                a = to8(s[1], depth) if colour == 4 else 255
            else:
                r, g, b = (to8(v, depth) for v in s[:3])
                a = to8(s[3], depth) if colour == 6 else 255
            if key is not None and tuple(s) == key:
                a = 0
            r, g, b = over_white(r, g, b, a)
            out.append(struct.pack("<I", (r << 16) | (g << 8) | b))
    return struct.pack("<II", width, height) + b"".join(out)


names = []


def make(name, width, height, depth, colour, interlace=False, trns=False, pixels=None):
    channels = CHANNELS[colour]
    if pixels is None:
        pixels = pattern(width, height, depth, channels, len(names) + 1)
    palette = None
    transparency = None
    if colour == 3:
        count = 1 << depth
        palette = [((i * 73) % 256, (i * 151 + 17) % 256, (255 - i * 29) % 256) for i in range(count)]
        if trns:
            transparency = bytes((i * 97) % 256 for i in range(max(1, count - 1)))  # shorter than the palette
    elif trns:
        key = pixels[1][2]  # a sample that occurs: its pixels become white
        transparency = struct.pack(">H", key[0]) if colour == 0 else struct.pack(">HHH", *key)
    with open(os.path.join(OUT, name + ".png"), "wb") as f:
        f.write(encode(width, height, depth, colour, pixels, palette, transparency, interlace))
    with open(os.path.join(OUT, name + ".pixels"), "wb") as f:
        f.write(expected(width, height, depth, colour, pixels, palette, transparency))
    names.append(name)


# Every colour type at every depth PNG allows, plain and interlaced; odd sizes so packed rows end mid-byte and
# Adam7's passes are partly empty.
for colour, depths in ((0, (1, 2, 4, 8, 16)), (2, (8, 16)), (3, (1, 2, 4, 8)), (4, (8, 16)), (6, (8, 16))):
    for depth in depths:
        for interlace in (False, True):
            make("c%d-d%d%s" % (colour, depth, "-adam7" if interlace else ""), 13, 11, depth, colour, interlace)
# tRNS: a grey key, an RGB key (8 and 16 bits) and palette transparency.
for colour, depth in ((0, 4), (0, 8), (0, 16), (2, 8), (2, 16), (3, 4), (3, 8)):
    make("c%d-d%d-trns" % (colour, depth), 9, 7, depth, colour, trns=True)
# Every 16-bit value once: the rounding to 8 bits over the whole range.
make("grey16-every-value", 256, 256, 16, 0, pixels=[[(y * 256 + x,) for x in range(256)] for y in range(256)])
# The same for RGB and RGBA, each channel going through the range in its own order, so a channel swapped or
# scaled apart from the others shows.
make("rgb16-every-value", 256, 256, 16, 2,
     pixels=[[(v, 65535 - v, (v * 40503) & 0xFFFF) for v in range(y * 256, y * 256 + 256)] for y in range(256)])
make("rgba16-every-value", 256, 256, 16, 6,
     pixels=[[(v, 65535 - v, (v * 40503) & 0xFFFF, (v * 25033 + 7) & 0xFFFF) for v in range(y * 256, y * 256 + 256)]
             for y in range(256)])
# Tall enough to come in several bands; an interlaced picture with one column and one row.
make("rgb8-tall", 64, 5000, 8, 2)
make("rgba8-one-column-adam7", 1, 5, 8, 6, interlace=True)
make("rgba8-one-row-adam7", 5, 1, 8, 6, interlace=True)

with open(os.path.join(OUT, "list.txt"), "w") as f:
    f.write("\n".join(names) + "\n")
