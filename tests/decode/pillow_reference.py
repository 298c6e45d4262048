#!/usr/bin/python3
"""What Debian's Pillow (python3-pil) reads from outside test pictures, for the readers' tests to compare with.

Usage: pillow_reference.py [--root FOLDER] [--imagemagick] OUT PICTURE...

A PICTURE with * or ? in it is a pattern, relative to FOLDER when --root is given; pictures that are not there
are left out (the test pictures are fetched by scripts/lib.sh's tessary_test_pictures, not by the build). When
OUT already holds the references of the same pictures (same sizes and times) made by this same script, nothing
is done, so the build can run it every time.

For each picture Pillow reads, OUT/<name>.ppm holds its pixels laid over white exactly as the program lays
straight alpha over white (each channel (c * a + 255 * (255 - a) + 127) / 255, in integers), as a binary P6 file.
A CIE L*a*b* picture (Pillow's LAB mode holds the samples themselves) is first turned into sRGB by LittleCMS
through ImageCms, as a colour-managed viewer shows it: from L*a*b* of D50 white (TIFF's) to sRGB, relative
colorimetric, each pixel computed in floating point (NOTPRECALC). Without that flag LittleCMS's 8-bit transform
interpolates in a grid: L* = 100 comes out 254, 255, 254 and dark colours up to 9 off; ImageMagick's -colorspace
sRGB gives 254, 255, 254 for white too and is up to 53 off in dark colours of hopper.Lab.tif.
A picture with an embedded RGB profile that does not name itself sRGB has its pixels over white converted from it
to sRGB by LittleCMS through ImageCms, perceptual intent, 8-bit pixels, as the program does (in_srgb).
<name> is the picture's path relative to FOLDER (sub-folders kept) when --root is given, else its file name.
OUT/refused.txt lists the pictures Pillow refuses, one a line: <name>, a tab, Pillow's reason. An icon gives the
picture Pillow shows by default (its largest).
With --imagemagick, each picture is also given to Debian's ImageMagick (convert-im6.q16, its first frame) the
same way: OUT/imagemagick/<name>.ppm, and OUT/imagemagick/refused.txt for what it refuses (for the pictures
Pillow refuses or reads wrong; the tests say which reference each picture is held to).
Run by the build; the pictures themselves are never committed."""
import glob
import hashlib
import io
import os
import resource
import subprocess
import sys
import warnings

from PIL import Image, ImageCms

# Pillow refuses above twice this (the program's own limit is 100 million pixels), and a file that makes it ask
# for absurd memory fails here instead of bringing the build down.
Image.MAX_IMAGE_PIXELS = 100_000_000 // 2
resource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30))
warnings.simplefilter("ignore")


def over_white(im):
    """The picture as RGB bytes, any alpha laid over white."""
    has_alpha = im.mode in ("RGBA", "LA", "PA", "La", "RGBa") or "transparency" in im.info
    if not has_alpha:
        return im.convert("RGB").tobytes()
    rgba = im.convert("RGBA").tobytes()
    out = bytearray(len(rgba) // 4 * 3)
    o = 0
    for i in range(0, len(rgba), 4):
        a = rgba[i + 3]
        w = 255 * (255 - a) + 127
        out[o] = (rgba[i] * a + w) // 255
        out[o + 1] = (rgba[i + 1] * a + w) // 255
        out[o + 2] = (rgba[i + 2] * a + w) // 255
        o += 3
    return bytes(out)


def in_srgb(im, rgb):
    """The RGB bytes over white converted to sRGB from the picture's embedded RGB profile, perceptual intent, as
    the program converts them (Little CMS, 8-bit pixels); unchanged without a profile, for a profile Little CMS
    cannot read, and for one that names itself sRGB (the program's own rule compares the profile's colorants and
    curves instead: the field's sRGB profiles pass both)."""
    icc = im.info.get("icc_profile")
    if not icc or im.mode == "LAB":
        return rgb
    try:
        profile = ImageCms.ImageCmsProfile(io.BytesIO(icc))
        if profile.profile.xcolor_space.strip() != "RGB" or "sRGB" in profile.profile.profile_description:
            return rgb
        return ImageCms.profileToProfile(Image.frombytes("RGB", im.size, rgb), profile, ImageCms.createProfile("sRGB"),
                                         renderingIntent=ImageCms.Intent.PERCEPTUAL).tobytes()
    except (OSError, ImageCms.PyCMSError):
        return rgb


def shown(im):
    """The picture as RGB bytes over white, L*a*b* turned into sRGB first, an embedded profile's colours after."""
    if im.mode == "LAB":
        transform = ImageCms.buildTransform(ImageCms.createProfile("LAB", 5000), ImageCms.createProfile("sRGB"),
                                            "LAB", "RGB", renderingIntent=ImageCms.INTENT_RELATIVE_COLORIMETRIC,
                                            flags=ImageCms.FLAGS["NOTPRECALC"])
        im = ImageCms.applyTransform(im, transform)
    return in_srgb(im, over_white(im))


def imagemagick(path):
    """ImageMagick's pixels of the picture's first frame as RGB bytes over white, and its size; or its refusal."""
    run = subprocess.run(["convert-im6.q16", "-limit", "width", "20000", "-limit", "height", "20000",
                          "-limit", "area", "100MP", path + "[0]", "-depth", "8", "pam:-"],
                         capture_output=True, timeout=120)
    if run.returncode != 0 or not run.stdout.startswith(b"P7\n"):
        raise OSError(run.stderr.decode("utf-8", "replace").strip() or "no picture")
    head, _, data = run.stdout.partition(b"ENDHDR\n")
    fields = dict(line.split(b" ", 1) for line in head.splitlines()[1:] if b" " in line)
    width, height, depth = int(fields[b"WIDTH"]), int(fields[b"HEIGHT"]), int(fields[b"DEPTH"])
    mode = {1: "L", 2: "LA", 3: "RGB", 4: "RGBA"}[depth]
    im = Image.frombytes(mode, (width, height), data[:width * height * depth])
    return over_white(im), (width, height)


def main(argv):
    root, with_imagemagick = None, False
    while argv and argv[0].startswith("--"):
        if argv[0] == "--root" and len(argv) >= 2:
            root, argv = argv[1], argv[2:]
        elif argv[0] == "--imagemagick":
            with_imagemagick, argv = True, argv[1:]
        else:
            sys.exit(__doc__)
    if not argv:
        sys.exit(__doc__)
    out, pictures = argv[0], expand(root, argv[1:])
    os.makedirs(out, exist_ok=True)
    stamp, made = os.path.join(out, "made-from.txt"), fingerprint(pictures, with_imagemagick)
    if os.path.exists(stamp) and open(stamp).read() == made:
        return
    refused, refused_by_imagemagick = [], []
    for path in sorted(pictures):
        name = os.path.relpath(path, root) if root else os.path.basename(path)
        try:
            with Image.open(path) as im:
                im.load()
                write(out, name, shown(im), im.size)
        except Exception as e:  # Pillow's refusals come as many kinds of exception
            refused.append(f"{name}\t{type(e).__name__}: {e}".replace("\n", " "))
        if with_imagemagick:
            try:
                pixels, size = imagemagick(path)
                write(os.path.join(out, "imagemagick"), name, pixels, size)
            except Exception as e:
                refused_by_imagemagick.append(f"{name}\t{e}".replace("\n", " "))
    write_list(os.path.join(out, "refused.txt"), refused)
    if with_imagemagick:
        write_list(os.path.join(out, "imagemagick", "refused.txt"), refused_by_imagemagick)
    with open(stamp, "w") as f:
        f.write(made)


def expand(root, patterns):
    found = []
    for pattern in patterns:
        if "*" in pattern or "?" in pattern:
            found += sorted(glob.glob(os.path.join(root or "", pattern)))
        elif os.path.exists(pattern):
            found.append(pattern)
    return found


def fingerprint(pictures, with_imagemagick):
    """This script, the options and every picture's path, size and time."""
    h = hashlib.sha256(open(__file__, "rb").read())
    h.update(b"imagemagick" if with_imagemagick else b"pillow")
    for path in pictures:
        st = os.stat(path)
        h.update(f"{path}\0{st.st_size}\0{st.st_mtime_ns}\n".encode())
    return h.hexdigest() + "\n"


def write(folder, name, pixels, size):
    target = os.path.join(folder, name + ".ppm")
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % size + pixels)


def write_list(target, lines):
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target, "w", encoding="utf-8") as f:
        f.write("".join(line + "\n" for line in lines))


if __name__ == "__main__":
    main(sys.argv[1:])
