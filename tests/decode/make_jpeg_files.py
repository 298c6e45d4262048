#!/usr/bin/env python3
"""Makes the JPEG files of the pipeline tests, and what Debian's djpeg (libjpeg-turbo, default settings: accurate
integer DCT, smooth upsampling) decodes each to, as PPM/PGM files beside them. Usage: make_jpeg_files.py FOLDER.
The pictures are drawn here; the JPEG files come from cjpeg and ImageMagick, the damaged ones are cut from them."""
import os
import shutil
import struct
import subprocess
import sys

OUT = sys.argv[1]
os.makedirs(OUT, exist_ok=True)


def path(name):
    return os.path.join(OUT, name)


def run(*args, **kw):
    subprocess.run(args, check=True, **kw)


def picture(width, height, seed):
    """A photo-like picture in P6 bytes: gradients, hard edges and a grain, different in each channel."""
    rows = bytearray()
    state = seed
    for y in range(height):
        for x in range(width):
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            grain = (state >> 16) % 23
            r = (x * 255 // max(1, width - 1) + grain) % 256
            g = (y * 255 // max(1, height - 1) + (40 if (x // 7 + y // 5) % 2 else 0)) % 256
            b = ((x * y) // 3 + grain * 3) % 256
            rows += bytes((r, g, b))
    return b"P6\n%d %d\n255\n" % (width, height) + bytes(rows)


def write(name, data):
    with open(path(name), "wb") as f:
        f.write(data)


def djpeg(name):
    """The reference decode: name.jpg -> name.ppm (P6, or P5 for greyscale)."""
    with open(path(name + ".ppm"), "wb") as out:
        run("djpeg", "-dct", "int", "-pnm", path(name + ".jpg"), stdout=out)


def segments(data):
    """(marker, start, end) of every segment before the first scan's data, start at the 0xFF."""
    at, found = 2, []
    while at < len(data):
        while data[at] == 0xFF and data[at + 1] == 0xFF:
            at += 1
        marker = data[at + 1]
        length = struct.unpack(">H", data[at + 2:at + 4])[0]
        found.append((marker, at, at + 2 + length))
        if marker == 0xDA:
            break
        at += 2 + length
    return found


def with_exif(data, orientation):
    """The file with an APP1 EXIF block (big-endian TIFF, IFD0 holding only the orientation) after SOI."""
    tiff = b"MM" + struct.pack(">HI", 42, 8) + struct.pack(">H", 1) + struct.pack(">HHIHH", 274, 3, 1, orientation, 0) + struct.pack(">I", 0)
    payload = b"Exif\0\0" + tiff
    return data[:2] + b"\xFF\xE1" + struct.pack(">H", len(payload) + 2) + payload + data[2:]


def oriented_ppm(name, orientation):
    """djpeg's picture of name turned upright for the orientation, written as name-oN.ppm: the expectation."""
    with open(path(name + ".ppm"), "rb") as f:
        header = [f.readline() for _ in range(3)]
        w, h = map(int, header[1].split())
        pixels = f.read()
    px = [[pixels[(y * w + x) * 3:(y * w + x) * 3 + 3] for x in range(w)] for y in range(h)]
    get = {
        1: (w, h, lambda x, y: px[y][x]),
        2: (w, h, lambda x, y: px[y][w - 1 - x]),
        3: (w, h, lambda x, y: px[h - 1 - y][w - 1 - x]),
        4: (w, h, lambda x, y: px[h - 1 - y][x]),
        5: (h, w, lambda x, y: px[x][y]),
        6: (h, w, lambda x, y: px[h - 1 - x][y]),
        7: (h, w, lambda x, y: px[h - 1 - x][w - 1 - y]),
        8: (h, w, lambda x, y: px[x][w - 1 - y]),
    }[orientation]
    ow, oh, at = get
    out = b"".join(at(x, y) for y in range(oh) for x in range(ow))
    write("%s-o%d.ppm" % (name, orientation), b"P6\n%d %d\n255\n" % (ow, oh) + out)


def main():
    write("source.ppm", picture(97, 67, 7))
    write("large.ppm", picture(1003, 701, 11))
    kinds = {
        "s420": ["-sample", "2x2"],
        "s422": ["-sample", "2x1"],
        "s444": ["-sample", "1x1"],
        "grey": ["-grayscale"],
        "rgb": ["-rgb"],
        "progressive": ["-progressive"],
        "restart": ["-restart", "1", "-sample", "2x2"],
        "arithmetic": ["-arithmetic"],
        "progressive_arithmetic": ["-progressive", "-arithmetic"],
    }
    for name, options in kinds.items():
        run("cjpeg", "-quality", "90", *options, "-outfile", path(name + ".jpg"), path("source.ppm"))
        djpeg(name)
    run("cjpeg", "-quality", "90", "-progressive", "-outfile", path("large.jpg"), path("large.ppm"))
    djpeg("large")
    # CMYK as Adobe's programs write it (inverted inks, an Adobe marker), from ImageMagick.
    run("convert-im6.q16" if shutil.which("convert-im6.q16") else "convert", path("source.ppm"),
        "-colorspace", "CMYK", "-quality", "90", path("cmyk.jpg"))
    djpeg("cmyk")

    with open(path("s420.jpg"), "rb") as f:
        s420 = f.read()
    for orientation in range(1, 9):
        write("exif%d.jpg" % orientation, with_exif(s420, orientation))
        oriented_ppm("s420", orientation)

    sof = next(start for marker, start, _ in segments(s420) if marker == 0xC0)
    # Refused: cut short; a marker in the middle of the coded data; 12-bit samples; lossless; an absurd size,
    # declared behind a legal fill byte.
    write("truncated.jpg", s420[:len(s420) * 6 // 10])
    middle = len(s420) * 7 // 10
    write("marker_in_data.jpg", s420[:middle] + b"\xFF\xD3" + s420[middle:])
    write("twelve_bit.jpg", s420[:sof + 4] + b"\x0C" + s420[sof + 5:])
    write("lossless.jpg", s420[:sof + 1] + b"\xC3" + s420[sof + 2:])
    write("absurd.jpg", s420[:sof] + b"\xFF" + s420[sof:sof + 5] + struct.pack(">HH", 20000, 20000) + s420[sof + 9:])
    # Wider than libjpeg reads (65500), few pixels; and the widest it reads, whose data then runs short.
    write("too_wide.jpg", s420[:sof + 5] + struct.pack(">HH", 16, 65501) + s420[sof + 9:])
    write("widest.jpg", s420[:sof + 5] + struct.pack(">HH", 16, 65500) + s420[sof + 9:])
    # Coded data that is all one bits (stuffed after each 0xFF) matches no Huffman code. Near the end of the
    # data, where libjpeg-turbo decodes a code at a time, it says so.
    write("bad_huffman.jpg", s420[:-2 - 32] + b"\xFF\x00" * 16 + s420[-2:])

    # A scan bomb: a progressive file whose first scan (the DC coefficients, with the tables in force there)
    # comes again and again; every copy decodes.
    with open(path("progressive.jpg"), "rb") as f:
        progressive = f.read()
    first = progressive.index(b"\xFF\xDA")
    end = first + 2 + struct.unpack(">H", progressive[first + 2:first + 4])[0]
    while not (progressive[end] == 0xFF and progressive[end + 1] != 0 and not 0xD0 <= progressive[end + 1] <= 0xD7):
        end += 1
    write("scan_bomb.jpg", progressive[:end] + progressive[first:end] * 400 + progressive[end:])


main()
