#!/usr/bin/env python3
"""The release package as a user gets it: the zip that scripts/make_package.py makes from this build holds
exactly its five files, marks its Chinese names as UTF-8, comes out the same twice, and, unpacked into a
fresh folder with nothing else beside it, makes a set with its tessary-batch.exe under Wine (one start). The
read-me names every option that `tessary-batch --help` shows and every entry of the window's menu bar, says what
each layout saves, what to do when something goes wrong and where the LGPL libraries' sources are; README.md is a
short read-me (at most 12,000 bytes); 第三方许可.txt
holds a section with the licence of every library the build links (each TESSARY_*_SOURCE of the CMake cache).
Run from CTest inside scripts/test.sh, which sets WINEPREFIX and LANG."""
import filecmp
import os
import re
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
CONTENTS = ["Tessary.exe", "tessary-batch.exe", "logo.bmp", "使用说明.txt", "第三方许可.txt"]
SET = {"top.jpg": (320, 400), **{"bottom%d.jpg" % k: (80, 80) for k in range(1, 9)}}
# The window's menu bar, each entry as the menu shows it (with its key where it has one), and its buttons: the
# read-me names every one.
MENU_ENTRIES = ["文件(F)", "打开图像…（Ctrl+O）", "粘贴图像（Ctrl+V）", "打开保存的文件夹", "退出",
                "选项(O)", "保持比例", "保存为标准 JPEG", "清晰度 ▸ 标准 / 高清 / 超清", "布局 ▸ 照片墙 / 九宫格",
                "查看(V)", "预览（Ctrl+P）", "帮助(H)", "使用说明（F1）", "关于汐镶格"]
BUTTONS = ["打开图像", "处理", "处理时打上认证图标", "更多拼图", "素材库", "状态栏"]
# What each layout saves, and the parts a user in trouble or one who wants to relink the LGPL libraries needs.
FILE_NAMES = ["top.jpg", "bottom1.jpg 到 bottom8.jpg", "1.jpg 到 9.jpg", "的拼图", "剪贴板-"]
PROBLEMS = ["遇到问题", "拒绝访问", "SmartScreen", "仍要运行", "已损坏或不是", "未知的图像文件扩展名"]
README_LIMIT = 12000  # bytes of the repository's README.md


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def help_options(program):
    """The options `tessary-batch --help` lists, in either language: every --word, -h and /?."""
    options = set()
    for language in ("zh", "en"):
        env = dict(os.environ, TESSARY_LANGUAGE=language)
        out = subprocess.run(["wine", program, "--utf8", "--help"], env=env, stdin=subprocess.DEVNULL,
                             capture_output=True, timeout=120).stdout.decode("utf-8", errors="replace")
        found = set(re.findall(r"(?<![\w-])(--[a-z][a-z0-9-]*|--(?=\s)|-h\b|/\?)", out))
        if "--no-badges" not in found:
            raise AssertionError("tessary-batch --help (%s) gave %r" % (language, out[:300]))
        options |= found
    return options


def linked_sources():
    """The Debian source packages the build links: the folders of the CMake cache's TESSARY_*_SOURCE, without
    their versions (libjpeg-turbo-2.1.5 gives libjpeg-turbo)."""
    with open(os.path.join(BUILD, "CMakeCache.txt"), encoding="utf-8", errors="replace") as f:
        folders = re.findall(r"^TESSARY_\w+_SOURCE:PATH=(.+)$", f.read(), re.M)
    packages = [re.sub(r"-[0-9][^/]*$", "", os.path.basename(folder.strip())) for folder in folders]
    if len(packages) < 4:
        raise AssertionError("the CMake cache names the sources %s" % packages)
    return packages


def check_texts(readme, licences, program):
    missing = sorted(o for o in help_options(program) if o not in readme)
    if missing:
        raise AssertionError("使用说明.txt does not mention %s" % missing)
    # A menu entry or button heads a line of its own ("- 打开保存的文件夹：..."), not a mention in passing.
    for entry in MENU_ENTRIES + BUTTONS:
        if not re.search(r"^(- )?" + re.escape(entry), readme, re.M):
            raise AssertionError("使用说明.txt has no line for %s" % entry)
    for words in FILE_NAMES + PROBLEMS + ["Windows 位图", "第三方许可.txt"]:
        if words not in readme:
            raise AssertionError("使用说明.txt does not mention %s" % words)
    # Where the LGPL libraries' sources are, by the versions the build links, and how to relink.
    for package in ["libheif", "libde265"]:
        version = make_package.debian_version(BUILD, package)
        if "%s %s" % (package, version) not in readme:
            raise AssertionError("使用说明.txt does not name the source of %s %s" % (package, version))
    for words in ["LGPL", "snapshot.debian.org", "重新链接", "bash scripts/package.sh"]:
        if words not in readme:
            raise AssertionError("使用说明.txt does not mention %s" % words)
    if "@DEBIAN_VERSION" in readme:
        raise AssertionError("使用说明.txt keeps a version not filled in")
    for package in linked_sources():
        if "（Debian 源码包 %s " % package not in licences:
            raise AssertionError("第三方许可.txt has no section for %s" % package)
    for words in ["libjpeg-turbo", "zlib", "libpng", "libtiff", "Independent JPEG Group", "Jean-loup Gailly",
                  "PNG Reference Library", "Sam Leffler", "libheif", "libde265", "VideoLAN and dav1d authors", "GNU LESSER GENERAL PUBLIC LICENSE",
                  "libjxl", "the JPEG XL Project Authors", "Highway", "Apache License", "Brotli"]:
        if words not in licences:
            raise AssertionError("第三方许可.txt does not hold %r" % words)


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
        for name in ["使用说明.txt", "第三方许可.txt"]:
            info = next(i for i in infos if i.filename == name)
            if not info.flag_bits & 0x800:
                raise AssertionError("%s is not marked as a UTF-8 name" % name)
            if not z.read(info).startswith("\ufeff汐镶格".encode("utf-8")):
                raise AssertionError("%s does not start with a byte-order mark and the brand" % name)
        readme = z.read("使用说明.txt").decode("utf-8-sig")
        licences = z.read("第三方许可.txt").decode("utf-8-sig")
        unpacked = os.path.join(WORK, "汐镶格 unpacked")
        z.extractall(unpacked)

    check_texts(readme, licences, os.path.join(unpacked, "tessary-batch.exe"))
    size = os.path.getsize(os.path.join(SOURCE, "README.md"))
    if size > README_LIMIT:
        raise AssertionError("README.md is %d bytes, more than %d" % (size, README_LIMIT))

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
