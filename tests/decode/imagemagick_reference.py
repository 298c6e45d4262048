#!/usr/bin/python3
"""What Debian's ImageMagick reads from given pictures, laid over white: for the 16-bit pictures Pillow does not
scale to 8 bits (it keeps 16-bit grey as integers and cuts them at 255 when it makes colours, and takes the high
byte of premultiplied 16-bit colour before it divides by the alpha).

Usage: imagemagick_reference.py ROOT OUT NAME...   ->   OUT/NAME.ppm (binary P6), for each NAME under ROOT that
exists. From ImageMagick's 16-bit samples, laid over white and brought to 8 bits in one rounding:
255 * (c * a + 65535 * (65535 - a)) / 65535^2, rounded to nearest, in integers."""
import os
import struct
import subprocess
import sys

root, out = sys.argv[1], sys.argv[2]
for name in sys.argv[3:]:
    path = os.path.join(root, name)
    if not os.path.exists(path):
        continue
    run = subprocess.run(["convert-im6.q16", path + "[0]", "-depth", "16", "-endian", "MSB", "-alpha", "on", "rgba:-"],
                         capture_output=True, check=True)
    size = subprocess.run(["identify-im6.q16", "-format", "%w %h", path + "[0]"], capture_output=True, text=True,
                          check=True).stdout.split()
    width, height = int(size[0]), int(size[1])
    rgba = struct.unpack(">%dH" % (len(run.stdout) // 2), run.stdout)
    pixels = bytearray()
    d = 65535 * 65535
    for i in range(0, len(rgba), 4):
        a = rgba[i + 3]
        pixels += bytes((255 * (c * a + 65535 * (65535 - a)) + d // 2) // d for c in rgba[i:i + 3])
    target = os.path.join(out, name + ".ppm")
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height) + bytes(pixels))
