#!/usr/bin/env python3
"""Makes Tessary's release zip from a build folder: Tessary.exe, tessary-batch.exe, logo.bmp, the Chinese
read-me and 第三方许可.txt, nothing else. 第三方许可.txt holds the licence texts of the libraries linked into the
programs, taken from their unpacked Debian sources in the build folder (BUILD/third_party/) when the zip is made.

    make_package.py BUILD_FOLDER ZIP_PATH

The same files give the same zip bytes: the entries go in a fixed order with one fixed date (the commit's
date when the source folder is a git checkout, else 1980-01-01), fixed attributes and fixed compression.
Python's zipfile marks a non-ASCII name as UTF-8 (general-purpose flag bit 11), so Windows' own zip view
shows 使用说明.txt as it is; Info-ZIP's zip leaves that flag off.
"""
import glob
import os
import re
import subprocess
import sys
import time
import zipfile

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
README = "使用说明.txt"
LICENCES = "第三方许可.txt"

LIBRARIES_LIST = os.path.join(SOURCE, "cmake", "third_party", "libraries.txt")


def third_party():
    """The libraries linked into the programs, as cmake/third_party/libraries.txt lists them (the one list the
    build, scripts/lib.sh and the About box read too): for each, the name shown, the Debian source package
    (unpacked as third_party/<package>-<version>/, see scripts/lib.sh) and its files that hold the licence, in
    that order."""
    libraries = []
    with open(LIBRARIES_LIST, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split("|")
            if len(fields) != 5:
                raise SystemExit("make_package.py: %s: not five fields separated by |: %s" % (LIBRARIES_LIST, line))
            _key, package, name, files, _licence = fields
            libraries.append((name, package, files.split()))
    return libraries


def package_date():
    try:
        stamp = subprocess.run(["git", "-C", SOURCE, "log", "-1", "--format=%ct"], capture_output=True,
                               text=True, check=True).stdout.strip()
        date = time.gmtime(int(stamp))[:6]
    except (OSError, ValueError, subprocess.CalledProcessError):
        date = ()
    return max(date, (1980, 1, 1, 0, 0, 0))  # zip dates start in 1980


def text_file_bytes(text):
    # UTF-8 with a byte-order mark and CR LF line ends, so that every Notepad opens it as Chinese text.
    return ("\ufeff" + text.replace("\r\n", "\n").replace("\n", "\r\n")).encode("utf-8")


def debian_version(build, package):
    """The Debian version of a source package the build unpacked (its .tessary-debian-version), else its folder's."""
    folder = third_party_source(build, package)
    stamp = os.path.join(folder, ".tessary-debian-version")
    if os.path.exists(stamp):
        with open(stamp, encoding="utf-8") as f:
            return f.read().strip()
    return os.path.basename(folder)[len(package) + 1:]


def readme_bytes(build):
    """The read-me with each @DEBIAN_VERSION:<package>@ replaced by the version of that source package the build
    links, so that it names the sources the programs were really built from."""
    with open(os.path.join(SOURCE, "package", README), encoding="utf-8") as f:
        text = f.read()
    text = re.sub(r"@DEBIAN_VERSION:([A-Za-z0-9.+-]+)@", lambda m: debian_version(build, m.group(1)), text)
    return text_file_bytes(text)


def third_party_source(build, package):
    """The unpacked source folder of a Debian source package in the build folder; fails when it is missing."""
    found = sorted(d for d in glob.glob(os.path.join(build, "third_party", glob.escape(package) + "-[0-9]*"))
                   if os.path.isdir(d))
    if not found:
        raise SystemExit("make_package.py: no unpacked source of %s under %s" % (package, os.path.join(build, "third_party")))
    return found[0]


def licences_bytes(build):
    parts = ["汐镶格（Tessary）使用的第三方程序库及其许可\n\n"
             "Tessary.exe 和 tessary-batch.exe 静态链接了下列程序库，它们的许可全文如下。\n"
             "The programs are statically linked with the libraries below; their licence texts follow.\n"]
    for name, package, files in third_party():
        folder = third_party_source(build, package)
        version = os.path.basename(folder)[len(package) + 1:]
        debian = package
        if os.path.exists(os.path.join(folder, ".tessary-debian-version")):
            debian += " " + debian_version(build, package)
        parts.append("\n%s\n%s %s（Debian 源码包 %s）\n%s\n" % ("=" * 72, name, version, debian, "=" * 72))
        for licence in files:
            with open(os.path.join(folder, licence), "rb") as f:
                data = f.read()
            try:
                text = data.decode("utf-8")
            except UnicodeDecodeError:
                text = data.decode("latin-1")  # older licence files are ISO 8859-1
            parts.append("\n---- %s ----\n\n%s\n" % (licence, text.rstrip()))
    return text_file_bytes("".join(parts))


def entries(build):
    def read(path):
        with open(path, "rb") as f:
            return f.read()

    return [
        ("Tessary.exe", read(os.path.join(build, "Tessary.exe"))),
        ("tessary-batch.exe", read(os.path.join(build, "tessary-batch.exe"))),
        ("logo.bmp", read(os.path.join(SOURCE, "src", "app", "res", "logo.bmp"))),
        (README, readme_bytes(build)),
        (LICENCES, licences_bytes(build)),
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
