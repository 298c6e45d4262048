#!/usr/bin/env python3
"""The release package as a user gets it: the zip that scripts/make_package.py makes from this build holds
exactly its four files, marks 使用说明.txt as a UTF-8 name, comes out the same twice, and, unpacked into a
fresh folder with nothing else beside it, makes a set with its tessary-batch.exe under Wine (one start).
Run from CTest inside scripts/test.sh, which sets WINEPREFIX and LANG."""
import filecmp
import os
import shutil
import subprocess
import sys
import zipfile

BUILD = os.path.abspath(sys.argv[1])
SOURCE = os.path.abspath(sys.argv[2])
sys.path.insert(0, os.path.join(SOURCE, "scripts"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_package  # noqa: E402
from bmp import read_bmp, write_bmp24  # noqa: E402

WORK = os.path.join(BUILD, "package_check")
CONTENTS = ["Tessary.exe", "tessary-batch.exe", "logo.bmp", "使用说明.txt"]
SET = {"top.jpg": (320, 400), **{"bottom%d.jpg" % k: (80, 80) for k in range(1, 9)}}


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    first, second = os.path.join(WORK, "first.zip"), os.path.join(WORK, "second.zip")
    make_package.make_zip(BUILD, first)
    make_package.make_zip(BUILD, second)
    if not filecmp.cmp(first, second, shallow=False):
        raise AssertionError("two zips of the same build differ")

    with zipfile.ZipFile(first) as z:
        infos = z.infolist()
        names = [i.filename for i in infos]
        if names != CONTENTS:
            raise AssertionError("the package holds %s" % names)
        readme = next(i for i in infos if i.filename == "使用说明.txt")
        if not readme.flag_bits & 0x800:
            raise AssertionError("使用说明.txt is not marked as a UTF-8 name")
        if not z.read(readme).startswith("\ufeff汐镶格".encode("utf-8")):
            raise AssertionError("使用说明.txt does not start with a byte-order mark and the brand")
        unpacked = os.path.join(WORK, "汐镶格 unpacked")
        z.extractall(unpacked)

    pictures = os.path.join(WORK, "pictures")
    os.makedirs(pictures)
    picture = os.path.join(pictures, "photo.bmp")
    write_bmp24(picture, 64, 96, lambda x, y: (x * 4, y * 2, (x + y) % 256))
    # The working folder is elsewhere too: the tool must find logo.bmp and its badges by itself.
    result = subprocess.run(["wine", os.path.join(unpacked, "tessary-batch.exe"), windows_path(picture)],
                            cwd=pictures, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                            errors="replace", timeout=120)
    print(result.stdout)
    if result.returncode != 0:
        print(result.stderr)
        raise AssertionError("tessary-batch.exe from the package exited with %d" % result.returncode)
    out = os.path.join(unpacked, "photo.bmp")
    for name, size in SET.items():
        width, height, bits, _ = read_bmp(os.path.join(out, name))
        if (width, height, bits) != size + (32,):
            raise AssertionError("%s is %dx%d at %d bits" % (name, width, height, bits))
    if sorted(os.listdir(out)) != sorted(SET):
        raise AssertionError("the set holds %s" % sorted(os.listdir(out)))
    print("package check: 1 passed, 0 failed")


if __name__ == "__main__":
    main()
