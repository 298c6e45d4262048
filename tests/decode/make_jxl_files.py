#!/usr/bin/env python3
"""Makes the JPEG XL files of the decode tests with Debian's cjxl (libjxl-tools) from patterned pictures drawn
with Pillow, and each one's reference: djxl's decoding of it to PNG, brought to 8 bits by ImageMagick when djxl
gives 16, converted to sRGB by Pillow's ImageCms (Little CMS, perceptual intent) when it carries another colour
profile, alpha laid over white as the program does. Usage: make_jxl_files.py FOLDER.

For every NAME: NAME.jxl and NAME.pixels (width and height as two 32-bit little-endian numbers, then each pixel
as 0x00RRGGBB, 32-bit little-endian). list.txt names them, one "NAME.jxl MEAN MAX" a line: how far the program's
pixels may be from the reference on average over every channel of every pixel, and at most. hostile/ holds the
files made to break the reader (not in list.txt)."""
import io
import os
import struct
import subprocess
import sys

from PIL import Image, ImageCms

OUT = sys.argv[1]
WORK = os.path.join(OUT, "sources")
HOSTILE = os.path.join(OUT, "hostile")
for folder in (OUT, WORK, HOSTILE):
    os.makedirs(folder, exist_ok=True)
CONVERT = "convert-im6.q16"


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def pattern(width, height, seed, alpha=False, mode=None):
    """Smooth gradients with a little texture (what lossy coding is made for), asymmetric in both directions and
    across the channels; with alpha, every level from transparent to opaque."""
    picture = Image.new("RGBA" if alpha else "RGB", (width, height))
    pixels = []
    for y in range(height):
        for x in range(width):
            r = (x * 255 // max(1, width - 1) + seed * 40 + (x * y) % 7) % 256
            g = (y * 255 // max(1, height - 1) + seed * 17 + (x + 3 * y) % 5) % 256
            b = ((x + 2 * y) * 255 // max(1, width + 2 * height - 3) + seed * 29) % 256
            if alpha:
                a = 0 if (x // 5 + y // 3) % 7 == 0 else 255 if (x // 4) % 5 == 0 else (x * 3 + y * 5) % 256
                pixels.append((r, g, b, a))
            else:
                pixels.append((r, g, b))
    picture.putdata(pixels)
    return picture.convert(mode) if mode else picture


def source(name, picture):
    path = os.path.join(WORK, name + ".png")
    picture.save(path)
    return path


def over_white(rgba):
    r, g, b, a = rgba
    return tuple((c * a + 255 * (255 - a) + 127) // 255 for c in (r, g, b))


SRGB = ImageCms.createProfile("sRGB")


def reference_of(png, convert):
    """djxl's PNG as the program shows it: 8 bits (16-bit samples rounded to nearest: ImageMagick's own depth
    change truncates), converted to sRGB from its profile when asked (djxl writes one into every PNG, sRGB's
    too), laid over white."""
    with Image.open(png) as picture:
        size = picture.size
        profile = picture.info.get("icc_profile")
        has_alpha = "A" in picture.mode or "transparency" in picture.info
    wide = subprocess.run([CONVERT, png, "-endian", "MSB", "-depth", "16", "rgba:-"], check=True,
                          capture_output=True).stdout
    samples = struct.unpack(">%dH" % (len(wide) // 2), wide)
    rgba = Image.frombytes("RGBA", size, bytes((v * 255 + 32767) // 65535 for v in samples))
    if convert:
        rgb = ImageCms.profileToProfile(rgba.convert("RGB"), ImageCms.ImageCmsProfile(io.BytesIO(profile)), SRGB,
                                        renderingIntent=ImageCms.Intent.PERCEPTUAL)
        rgb.putalpha(rgba.getchannel("A"))
        rgba = rgb
    if not has_alpha:
        rgba.putalpha(255)
    out = struct.pack("<ii", *rgba.size)
    out += b"".join(struct.pack("<I", (r << 16) | (g << 8) | b) for r, g, b in map(over_white, rgba.getdata()))
    return out


listed = []


def keep(name, mean=1.0, most=2, reference=None, convert=False, djxl=()):
    """NAME.jxl kept with djxl's decoding of it (or the pixels of the picture `reference`) as its reference."""
    path = os.path.join(OUT, name + ".jxl")
    decoded = reference or os.path.join(WORK, name + "-djxl.png")
    if reference is None:
        run("djxl", path, decoded, *djxl)
    with open(os.path.join(OUT, name + ".pixels"), "wb") as f:
        f.write(reference_of(decoded, convert))
    if convert:  # djxl's pixels as they are, for the test that shows the conversion matters
        with open(os.path.join(OUT, name + ".unconverted.pixels"), "wb") as f:
            f.write(reference_of(decoded, False))
    listed.append("%s.jxl %g %d" % (name, mean, most))


def cjxl(name, input_path, *options):
    run("cjxl", *options, input_path, os.path.join(OUT, name + ".jxl"))


# Lossy (XYB, libjxl's own way to sRGB) and lossless, of one group and of many (1100 x 700: 5 x 3 groups of 256,
# decoded on several threads and gathered into bands), odd sizes, grey, alpha lossless and lossy, 16-bit, float.
cjxl("jxl-lossy", source("jxl-lossy", pattern(64, 48, 1)), "-d", "1")
keep("jxl-lossy")
cjxl("jxl-lossy-odd", source("jxl-lossy-odd", pattern(45, 27, 19)), "-d", "2")
keep("jxl-lossy-odd")
cjxl("jxl-lossy-large", source("jxl-lossy-large", pattern(1100, 700, 2)), "-d", "1.5")
keep("jxl-lossy-large")
cjxl("jxl-lossless", source("jxl-lossless", pattern(37, 23, 3)), "-d", "0")
keep("jxl-lossless", 0, 0)
cjxl("jxl-lossless-large", source("jxl-lossless-large", pattern(1100, 700, 4)), "-d", "0", "-e", "2")
keep("jxl-lossless-large", 0, 0)
cjxl("jxl-grey", source("jxl-grey", pattern(45, 27, 5, mode="L")), "-d", "0")
keep("jxl-grey", 0, 0)
cjxl("jxl-grey-lossy", source("jxl-grey-lossy", pattern(300, 200, 6, mode="L")), "-d", "1")
keep("jxl-grey-lossy")
cjxl("jxl-alpha", source("jxl-alpha", pattern(29, 31, 7, alpha=True)), "-d", "0")
keep("jxl-alpha", 0, 0)
cjxl("jxl-alpha-lossy", source("jxl-alpha-lossy", pattern(300, 260, 8, alpha=True)), "-d", "1")
keep("jxl-alpha-lossy")
# 16-bit samples that are not 8-bit ones widened; ImageMagick's PNG says gamma 2.2 (its gAMA chunk), which cjxl
# keeps as the picture's transfer curve: converted to sRGB's. Without the chunk: sRGB.
for name, chunks in (("jxl-16-bit", ["-define", "png:exclude-chunk=gAMA,cHRM"]), ("jxl-16-bit-gamma-22", [])):
    deep = os.path.join(WORK, name + ".png")
    run(CONVERT, source(name + "-8", pattern(300, 200, 9)), "-depth", "16", "-evaluate", "multiply", "0.9993",
        *chunks, "PNG48:" + deep)
    cjxl(name, deep, "-d", "0")
    keep(name, convert=bool(not chunks))
floating = os.path.join(WORK, "jxl-float.pfm")
run(CONVERT, source("jxl-float-8", pattern(120, 90, 10)), "-endian", "LSB", "-define", "quantum:format=floating-point",
    "-depth", "32", floating)
cjxl("jxl-float", floating, "-d", "0")
keep("jxl-float", djxl=["--bits_per_sample=16"])  # djxl writes no PNG of floats

# A JPEG recompressed into JPEG XL (cjxl's default for JPEG input: the container with its reconstruction box),
# decoded to pixels like any other; its reference is djxl's decoding to pixels.
jpeg = os.path.join(WORK, "jxl-from-jpeg.jpg")
run(CONVERT, source("jxl-from-jpeg", pattern(333, 222, 11)), "-quality", "90", jpeg)
cjxl("jxl-from-jpeg", jpeg)
keep("jxl-from-jpeg")
# The container around an ordinary codestream.
cjxl("jxl-container", source("jxl-container", pattern(50, 40, 12)), "-d", "0", "--container=1")
keep("jxl-container", 0, 0)

# An animation: its first frame, exactly the GIF's.
gif = os.path.join(WORK, "jxl-animated.gif")
run(CONVERT, "-delay", "10", source("jxl-animated-0", pattern(40, 30, 13)),
    source("jxl-animated-1", pattern(40, 30, 14)),
    source("jxl-animated-2", pattern(40, 30, 15)), "-loop", "0", gif)
cjxl("jxl-animated", gif, "-d", "0")
first = os.path.join(WORK, "jxl-animated-first.png")
with Image.open(gif) as g:
    g.seek(0)
    g.convert("RGB").save(first)
keep("jxl-animated", 0, 0, reference=first)

# Display P3: lossless with the colour encoding declared in the header (libjxl makes its ICC profile), and lossy
# from a PNG carrying that profile (XYB, which libjxl turns into sRGB itself); each against djxl's P3 pixels
# converted to sRGB by Little CMS.
p3_ppm = os.path.join(WORK, "jxl-p3.ppm")
pattern(200, 150, 16).save(p3_ppm)
cjxl("jxl-p3", p3_ppm, "-d", "0", "-x", "color_space=RGB_D65_DCI_Rel_SRG")
keep("jxl-p3", convert=True)
p3_png = os.path.join(WORK, "jxl-p3-djxl.png")
with Image.open(p3_png) as p3:
    p3_profile = p3.info["icc_profile"]
p3_source = os.path.join(WORK, "jxl-p3-lossy-source.png")
pattern(300, 200, 17).save(p3_source, icc_profile=p3_profile)
cjxl("jxl-p3-lossy", p3_source, "-d", "1")
# Its largest difference lies in P3 greens beyond sRGB's gamut, which libjxl clips on its own way from XYB to sRGB
# while the reference clips them in Little CMS's 8-bit transform of djxl's P3 pixels (up to 33 levels in red).
keep("jxl-p3-lossy", 1.0, 40, convert=True)


# Files made to break the reader.
def hostile(name, data):
    with open(os.path.join(HOSTILE, name), "wb") as f:
        f.write(data)


def read(name):
    with open(os.path.join(OUT, name), "rb") as f:
        return f.read()


def bits_of(data):
    return [(byte >> i) & 1 for byte in data for i in range(8)]


def bytes_of(bits):
    bits = bits + [0] * (-len(bits) % 8)
    return bytes(sum(bits[i + j] << j for j in range(8)) for i in range(0, len(bits), 8))


SIZE_BITS = (9, 13, 18, 30)  # a size's four codings: its selector (2 bits), then size - 1 in this many bits


def resized(codestream, width, height, x_selector, y_selector):
    """A bare codestream whose size header (not the small form) is written again with width x height in the
    codings chosen; the rest of its bits follow unchanged. The codings must add a whole number of bytes, so that
    the frames after the headers stay on their byte boundaries."""
    assert codestream[:2] == b"\xff\x0a"
    bits = bits_of(codestream[2:])
    assert bits[0] == 0, "the small form of the size header"
    at = 1

    def number(count):
        nonlocal at
        value = sum(bits[at + i] << i for i in range(count))
        at += count
        return value

    old_y = number(2)
    number(SIZE_BITS[old_y])
    ratio = number(3)
    assert ratio == 0
    old_x = number(2)
    number(SIZE_BITS[old_x])
    assert (SIZE_BITS[x_selector] + SIZE_BITS[y_selector] - SIZE_BITS[old_x] - SIZE_BITS[old_y]) % 8 == 0

    def field(selector, value):
        return [(selector >> i) & 1 for i in range(2)] + [((value - 1) >> i) & 1 for i in range(SIZE_BITS[selector])]

    header = [0] + field(y_selector, height) + [0, 0, 0] + field(x_selector, width)
    return b"\xff\x0a" + bytes_of(header + bits[at:])[: len(codestream) - 2 + (len(header) - at) // 8]


lossy = read("jxl-lossy-large.jxl")
hostile("jxl-cut.jxl", lossy[: len(lossy) // 2])
hostile("jxl-cut-in-header.jxl", lossy[:5])
hostile("jxl-signature-only.jxl", b"\xff\x0a")
damaged = bytearray(lossy)
for i in range(len(damaged) // 3, len(damaged) // 3 + 64):
    damaged[i] ^= 0x5A
hostile("jxl-damaged.jxl", bytes(damaged))
# Sizes that lie. A picture 10000 pixels wide and 1 high (its width coded in 18 bits, its height in 9) said to be
# 30000 x 8192 (30 and 13 bits): over 200 million pixels. A lossless 37 x 23 said to be 8192 x 8192 (three
# channels: over the 100 million samples of a lossless picture), 5000 x 6666 (within them: its data then runs
# out) and 5000 x 6667 (just past them); a lossy 45 x 27 said to be 4000 x 3000 (within every limit: its data
# runs out), 8000 x 6250 (150 million samples, the most of a lossy picture) and 8000 x 6251.
cjxl("wide", source("wide", pattern(10000, 1, 18)), "-d", "0")
wide = read("wide.jxl")
os.remove(os.path.join(OUT, "wide.jxl"))
hostile("jxl-30000-by-8192.jxl", resized(wide, 30000, 8192, 3, 1))
lossless = read("jxl-lossless.jxl")
hostile("jxl-lossless-8192-square.jxl", resized(lossless, 8192, 8192, 1, 1))
hostile("jxl-lossless-at-limit.jxl", resized(lossless, 5000, 6666, 1, 1))
hostile("jxl-lossless-past-limit.jxl", resized(lossless, 5000, 6667, 1, 1))
lossy_odd = read("jxl-lossy-odd.jxl")
hostile("jxl-lossy-lies.jxl", resized(lossy_odd, 4000, 3000, 1, 1))
hostile("jxl-lossy-at-limit.jxl", resized(lossy_odd, 8000, 6250, 1, 1))
hostile("jxl-lossy-past-limit.jxl", resized(lossy_odd, 8000, 6251, 1, 1))


# An animation of 65,535 frames of 8 x 8 pixels, each shown for 10 ms: cjxl codes the frames of a GIF that
# alternates two pictures alike each time, so the file is cjxl's three-frame one with the two-frame unit between
# its frames repeated.
def alternating(count):
    gif_path = os.path.join(WORK, "alternating-%d.gif" % count)
    frames = []
    for i in range(count):
        frames += ["(", "-size", "8x8", "xc:" + ("blue" if i % 2 == 0 else "red"), ")"]
    run(CONVERT, "-delay", "1", *frames, "-loop", "0", gif_path)
    out = os.path.join(WORK, "alternating-%d.jxl" % count)
    run("cjxl", "-d", "0", gif_path, out)
    with open(out, "rb") as f:
        return f.read()


three, five = alternating(3), alternating(5)
unit = len(five) - len(three)
for at in range(len(three) + 1):
    if three[:at] + five[at:at + unit] + three[at:] == five:
        break
else:
    sys.exit("cjxl's animations do not repeat their frames")
many = three[:at] + five[at:at + unit] * ((65535 - 3) // 2) + three[at:]
hostile("jxl-65535-frames.jxl", many)
with open(os.path.join(OUT, "jxl-65535-frames.pixels"), "wb") as f:
    f.write(struct.pack("<ii", 8, 8) + struct.pack("<I", 0x0000FF) * 64)

with open(os.path.join(OUT, "list.txt"), "w") as f:
    f.write("\n".join(listed) + "\n")
