#!/usr/bin/env python3
"""Tessary.exe's options, used as a person would under Wine and a (virtual) X display.

1. Started with a picture that does not exist: the error box (in Chinese under the Chinese locale: kept as a
   screenshot, its words are checked by test_app); the empty window stays.
2. Started with a 960x480 picture given as a relative path: "保持比例" ticked, the frame dragged 40 screen pixels
   to the right (120 picture pixels at this box scale), "处理": no size question, and the saved files hold
   exactly columns 440..759 of the picture. Then "保存为标准 JPEG" ticked and "处理" again: the nine files start
   with the JPEG signature and decode with djpeg to within 1.5 levels mean of the bitmaps saved before. Both
   options are chosen in the 选项 menu from the keyboard (Alt+O and the item's letter), their ticks read back
   from the menu.
3. A PNG with transparent parts put on the X clipboard with xclip, Ctrl+V in the window, "处理": the set lands in
   a 剪贴板-YYYYMMDD-HHMMSS.bmp folder with the picture's pixels laid over white. A clipboard holding only text:
   the message, and nothing changes.
Screenshots of each step are kept under build/screenshots/.

Run from CTest inside scripts/test.sh, which sets DISPLAY, WINEPREFIX and LANG.
"""
import glob
import os
import shutil
import struct
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_e2e as w  # noqa: E402
from bmp import read_bmp, write_bmp24  # noqa: E402

BUILD = os.path.abspath(sys.argv[1])
SOURCE = os.path.abspath(sys.argv[2])
WORK = os.path.join(BUILD, "e2e-options")
PROGRAM = os.path.join(WORK, "program")
PICTURES = os.path.join(WORK, "pictures")
expect = w.expect


def wide_pixel(x, y):
    """The 960x480 picture: every column and row of the frame's possible places differs."""
    return (x & 255, (y * 3 + (x >> 8)) & 255, (x + 2 * y) & 255)


def pasted_pixel(x, y):
    """The pasted 320x480 picture as RGBA: opaque except a band of columns with alpha rising along y."""
    alpha = 255 if x < 200 else (y * 255) // 479
    return ((x * 5) & 255, (y * 7) & 255, (x ^ y) & 255, alpha)


def over_white(r, g, b, a):
    return tuple((c * a + 255 * (255 - a) + 127) // 255 for c in (r, g, b))


def write_png(path, width, height, pixel):
    rows = b"".join(b"\0" + bytes(c for x in range(width) for c in pixel(x, y)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def start(arguments, cwd):
    env = {k: v for k, v in os.environ.items() if k != "TESSARY_LANGUAGE"}  # the user's own language
    return subprocess.Popen(["wine", os.path.join(PROGRAM, "Tessary.exe")] + arguments, cwd=cwd, env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def stop(process):
    main_window = w.find_main_window()
    if main_window:
        w.run("xdotool", "windowclose", main_window, check=False)
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()


def source_from_set(folder):
    """The 320x480 source a saved set was made from, from top.jpg rows 80.. and the eight tiles."""
    _, _, _, top = read_bmp(os.path.join(folder, "top.jpg"))
    source = [[None] * 320 for _ in range(480)]
    for y in range(320):
        source[y] = list(top[80 + y])
    for k in range(1, 9):
        _, _, _, tile = read_bmp(os.path.join(folder, "bottom%d.jpg" % k))
        x0, y0 = ((k - 1) % 4) * 80, 320 + ((k - 1) // 4) * 80
        for y in range(80):
            source[y0 + y][x0:x0 + 80] = tile[y]
    return source


def stamped(x, y):
    """Badges on the top piece and the watermark on tile 8 cover these source pixels."""
    return (260 <= y < 283 and 150 <= x < 304) or (y >= 400 and x >= 240)


def check_source(folder, want):
    source = source_from_set(folder)
    for y in range(480):
        for x in range(320):
            if not stamped(x, y):
                expect(source[y][x] == want(x, y), "%s (%d, %d) is %s, not %s" % (folder, x, y, source[y][x], want(x, y)))


def djpeg(path):
    """The JPEG file decoded by libjpeg-turbo's djpeg: rows of (r, g, b)."""
    data = subprocess.run(["djpeg", "-pnm", path], stdin=subprocess.DEVNULL, capture_output=True, check=True).stdout
    fields, at = [], 0
    while len(fields) < 4:  # P6 width height maxval, separated by whitespace
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    at += 1
    width, height = int(fields[1]), int(fields[2])
    expect(fields[0] == b"P6" and int(fields[3]) == 255, "djpeg gave %r" % fields)
    return [[tuple(data[at + 3 * (y * width + x): at + 3 * (y * width + x) + 3]) for x in range(width)]
            for y in range(height)]


def check_jpeg_set(folder, bitmaps):
    for name in ["top.jpg"] + ["bottom%d.jpg" % k for k in range(1, 9)]:
        path = os.path.join(folder, name)
        with open(path, "rb") as f:
            expect(f.read(3) == b"\xff\xd8\xff", "%s does not start with the JPEG signature" % path)
        decoded, want = djpeg(path), bitmaps[name]
        expect(len(decoded) == len(want) and len(decoded[0]) == len(want[0]), "%s has another size" % path)
        total = sum(abs(a - b) for row_a, row_b in zip(decoded, want) for p, q in zip(row_a, row_b) for a, b in zip(p, q))
        mean = total / (3.0 * len(want) * len(want[0]))
        expect(mean <= 1.5, "%s differs from the bitmap by %.2f levels mean" % (path, mean))


def clipboard_holds(*targets):
    """Waits until xclip owns the X clipboard with one of these targets (on a busy machine it takes a while),
    then a second more for Wine to hear of the new owner (the last test's clipboard may still be Wine's own)."""
    def offered():
        out = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"], stdin=subprocess.DEVNULL,
                             capture_output=True, text=True, errors="replace", timeout=5).stdout.split()
        return set(out) - {"TARGETS"} == set(targets)  # xclip's own list: just ours (Wine's is a long one)
    w.wait_for("the X clipboard to offer %s" % (targets,), offered, 15)
    time.sleep(1)


def wait_for_set(folder):
    names = ["top.jpg"] + ["bottom%d.jpg" % k for k in range(1, 9)]
    w.wait_for("the nine files in " + folder, lambda: all(os.path.exists(os.path.join(folder, n)) for n in names))
    w.wait_for("the scratch file to go", lambda: not os.path.exists(os.path.join(PROGRAM, "temp.bmp")))
    time.sleep(0.5)


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(PROGRAM)
    os.makedirs(PICTURES)
    shutil.copy(os.path.join(BUILD, "Tessary.exe"), PROGRAM)
    shutil.copy(os.path.join(SOURCE, "src", "app", "res", "logo.bmp"), PROGRAM)
    write_bmp24(os.path.join(PICTURES, "wide.bmp"), 960, 480, wide_pixel)
    png = os.path.join(PICTURES, "copied.png")
    write_png(png, 320, 480, pasted_pixel)
    clipboard_owner = None

    # 1. A missing picture on the command line: the error box in Chinese, then the empty window.
    process = start([w.windows_path(os.path.join(PICTURES, "missing.jpg"))], PICTURES)
    try:
        main_window = w.wait_for("the main window", w.find_main_window, 60)
        box = w.wait_for("the error box", lambda: w.other_window(main_window))
        expect(w.name_of(box) == "Tessary", "error box captioned %r" % w.name_of(box))
        time.sleep(0.5)
        # Its text is kept as a screenshot (Wine's message box offers no copy of it); test_app checks the words.
        w.screenshot("error_box_chinese.png")
        w.run("xdotool", "windowactivate", "--sync", box, check=False)
        w.run("xdotool", "key", "Return")
        w.wait_for("the error box to close", lambda: w.other_window(main_window) is None)
        expect(w.find_main_window() == main_window, "the window is gone after the error")
    finally:
        stop(process)

    # 2. A picture given on the command line, relative to the current folder; the frame dragged; Process.
    process = start(["wide.bmp"], PICTURES)
    try:
        main_window = w.wait_for("the main window", w.find_main_window, 60)
        time.sleep(1)
        w.choose(main_window, w.KEEP_PROPORTIONS)
        expect(w.marks_of(w.menu(), "保持比例(&K)") == "checked", "保持比例 is not ticked in the menu")
        time.sleep(0.5)
        w.screenshot("frame_start.png")
        w.move_to(main_window, 8 + 160, 88 + 240)
        time.sleep(0.2)
        w.run("xdotool", "mousedown", "1")
        for _ in range(4):
            time.sleep(0.1)
            w.run("xdotool", "mousemove_relative", "--", "10", "0")
        time.sleep(0.2)
        w.run("xdotool", "mouseup", "1")
        time.sleep(0.5)
        w.screenshot("frame_dragged.png")
        w.click(main_window, 89 + 35, 8 + 12)  # 处理
        out = os.path.join(PROGRAM, "wide.bmp")
        deadline = time.time() + 30
        while time.time() < deadline and not os.path.exists(os.path.join(out, "bottom8.jpg")):
            expect(w.other_window(main_window) is None, "a window came up: %r" % w.name_of(w.other_window(main_window) or ""))
            time.sleep(0.2)
        wait_for_set(out)
        w.screenshot("frame_processed.png")
        check_source(out, lambda x, y: wide_pixel(440 + x, y))

        # The same set as real JPEG files.
        names = ["top.jpg"] + ["bottom%d.jpg" % k for k in range(1, 9)]
        bitmaps = {n: read_bmp(os.path.join(out, n))[3] for n in names}
        shutil.rmtree(out)
        w.choose(main_window, w.STANDARD_JPEG)
        expect(w.marks_of(w.menu(), "保存为标准 JPEG(&J)") == "checked", "保存为标准 JPEG is not ticked in the menu")
        w.click(main_window, 89 + 35, 8 + 12)  # 处理
        wait_for_set(out)
        check_jpeg_set(out, bitmaps)
        w.choose(main_window, w.STANDARD_JPEG)  # back to the designed bitmaps for the paste below
        expect(w.marks_of(w.menu(), "保存为标准 JPEG(&J)") == "", "保存为标准 JPEG is still ticked")

        # 3. Paste: a PNG with transparent parts from the X clipboard, Ctrl+V, Process.
        clipboard_owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i", png],
                                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        clipboard_holds("image/png")
        w.click(main_window, 500, 300)  # the empty tall box: the window has the focus
        w.run("xdotool", "key", "ctrl+v")
        time.sleep(1)
        w.screenshot("pasted.png")
        w.click(main_window, 89 + 35, 8 + 12)
        pasted = w.wait_for("the pasted picture's set",
                            lambda: [f for f in glob.glob(os.path.join(PROGRAM, "剪贴板-*.bmp"))
                                     if os.path.exists(os.path.join(f, "bottom8.jpg"))])
        expect(len(pasted) == 1, "sets of pastes: %s" % pasted)
        name = os.path.basename(pasted[0])
        expect(len(name) == len("剪贴板-20261215-101500.bmp"), "pasted set named %r" % name)
        wait_for_set(pasted[0])
        check_source(pasted[0], lambda x, y: over_white(*pasted_pixel(x, y)))
        clipboard_owner.kill()
        clipboard_owner.wait()

        # A clipboard with only text: the message, and the picture stays.
        clipboard_owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-i", "/dev/null"],
                                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        clipboard_holds("UTF8_STRING")
        w.click(main_window, 500, 300)
        w.run("xdotool", "key", "ctrl+v")
        box = w.wait_for("the message for an empty clipboard", lambda: w.other_window(main_window))
        time.sleep(0.5)
        w.screenshot("paste_without_picture.png")
        clipboard_owner.kill()
        clipboard_owner.wait()
        clipboard_owner = None
        expect(w.name_of(box) == "Tessary", "message captioned %r" % w.name_of(box))
        w.run("xdotool", "windowactivate", "--sync", box, check=False)
        w.run("xdotool", "key", "Return")
        w.wait_for("the message to close", lambda: w.other_window(main_window) is None)
    finally:
        if clipboard_owner is not None:
            clipboard_owner.kill()
            clipboard_owner.wait()
        stop(process)
    print("options end-to-end: 1 passed, 0 failed")


if __name__ == "__main__":
    main()
