#!/usr/bin/env python3
"""Makes Tessary's release zip from a build folder: Tessary.exe, tessary-batch.exe, logo.bmp and the Chinese
read-me, nothing else.

    make_package.py BUILD_FOLDER ZIP_PATH

The same files give the same zip bytes: the entries go in a fixed order with one fixed date (the commit's
date when the source folder is a git checkout, else 1980-01-01), fixed attributes and fixed compression.
Python's zipfile marks a non-ASCII name as UTF-8 (general-purpose flag bit 11), so Windows' own zip view
shows 使用说明.txt as it is; Info-ZIP's zip leaves that flag off.
"""
import os
import subprocess
import sys
import time
import zipfile

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
README = "使用说明.txt"


def package_date():
    try:
        stamp = subprocess.run(["git", "-C", SOURCE, "log", "-1", "--format=%ct"], capture_output=True,
                               text=True, check=True).stdout.strip()
        date = time.gmtime(int(stamp))[:6]
    except (OSError, ValueError, subprocess.CalledProcessError):
        date = ()
    return max(date, (1980, 1, 1, 0, 0, 0))  # zip dates start in 1980


def readme_bytes():
    # UTF-8 with a byte-order mark and CR LF line ends, so that every Notepad opens it as Chinese text.
    with open(os.path.join(SOURCE, "package", README), encoding="utf-8") as f:
        text = f.read()
    return ("\ufeff" + text.replace("\r\n", "\n").replace("\n", "\r\n")).encode("utf-8")


def entries(build):
    def read(path):
        with open(path, "rb") as f:
            return f.read()

    return [
        ("Tessary.exe", read(os.path.join(build, "Tessary.exe"))),
        ("tessary-batch.exe", read(os.path.join(build, "tessary-batch.exe"))),
        ("logo.bmp", read(os.path.join(SOURCE, "src", "app", "res", "logo.bmp"))),
        (README, readme_bytes()),
    ]


def make_zip(build, zip_path):
    date = package_date()
    os.makedirs(os.path.dirname(os.path.abspath(zip_path)), exist_ok=True)
    partial = zip_path + ".partial"
    with zipfile.ZipFile(partial, "w") as z:
        for name, data in entries(build):
            info = zipfile.ZipInfo(name, date_time=date)
            info.create_system = 0  # MS-DOS attributes, the same on every machine that makes the package
            info.external_attr = 0x20  # archive bit: an ordinary file
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data, compresslevel=9)
    os.replace(partial, zip_path)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: make_package.py BUILD_FOLDER ZIP_PATH")
    make_zip(sys.argv[1], sys.argv[2])
