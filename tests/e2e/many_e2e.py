#!/usr/bin/env python3
"""A run of many pictures in the window, as a person starts it, through xdotool under Wine:

1. `Tessary.exe` started with 12 pictures (JPEG, PNG and bitmap files of several sizes) and a folder of 6: the run
   window shows, one row a picture, and the 18 sets are byte for byte those `tessary-batch` makes of the same
   pictures with the window's options (those at start: --fit squash). The main window's status line names the
   last set made. Screenshot: build/screenshots/many/run.png.
2. A long run (a folder of 300 PNG pictures of 4000 x 3000 in colour noise, the program on one processor): while it goes the main
   window answers (关于汐镶格 from its menu by the keyboard opens and closes) and the run is still going
   afterwards; 取消 part-way: the status says how many were made and not made, each set made is whole and right,
   and no other set folder is there. Screenshot: cancelled.png.
3. The window with 保持比例 (智能取景 is on), 保存为标准 JPEG and 高清 chosen from the menu, a folder dropped on
   it by X drag and drop (XDND, as a file manager drops it; xdnd_drop.py): its sets are those of
   `tessary-batch --fit smart --format jpeg --scale 2`. Then two files copied in the X clipboard (text/uri-list,
   which Wine gives as CF_HDROP) and Ctrl+V: a run of those two.

Every wait is for a state (a window, a status text, a file), never a fixed time. Run from CTest inside
scripts/test.sh, which sets DISPLAY, WINEPREFIX and LANG.
"""
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_e2e as w  # noqa: E402
import frame_e2e as f  # noqa: E402
from bmp import write_bmp24  # noqa: E402
from options_e2e import write_png  # noqa: E402

BUILD = os.path.abspath(sys.argv[1])
SOURCE = os.path.abspath(sys.argv[2])
WORK = os.path.join(BUILD, "e2e-many")
SHOTS = os.path.join(BUILD, "screenshots", "many")
RUN_CAPTION = "汐镶格 批量制作"
ABOUT_CAPTION = "关于汐镶格"
NAMES = ["top.jpg"] + ["bottom%d.jpg" % k for k in range(1, 9)]
# The run window's buttons (client coordinates at 96 DPI).
CANCEL_BUTTON = (540 + 44, 382 + 12)
expect = w.expect
# Debian's own Python, which has python3-xlib for the XDND drop.
DEBIAN_PYTHON = "/usr/bin/python3"


def write_ppm(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        for x in range(width):
            rows += bytes(pixel(x, y))
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height) + bytes(rows))


def write_jpeg(path, width, height, pixel):
    ppm = path + ".ppm"
    write_ppm(ppm, width, height, pixel)
    subprocess.run(["cjpeg", "-quality", "90", "-outfile", path, ppm], check=True, stdin=subprocess.DEVNULL)
    os.remove(ppm)


def smooth(seed):
    """A picture with broad shapes (a frame on its subject has something to find) and fine detail."""
    return lambda x, y: (((x // 7) * 3 + seed * 29) & 255, ((y // 5) * 2 + seed * 11) & 255, ((x + y) // 9 + seed) & 255)


def make_pictures(folder):
    """12 pictures of several kinds and shapes, and a subfolder of 6."""
    os.makedirs(folder)
    pictures = []
    for i in range(12):
        width, height = [(640, 960), (900, 700), (500, 500), (1200, 1600)][i % 4]
        path = os.path.join(folder, "p%02d.%s" % (i, ["jpg", "png", "bmp"][i % 3]))
        if path.endswith(".jpg"):
            write_jpeg(path, width, height, smooth(i))
        elif path.endswith(".png"):
            write_png(path, width, height, lambda x, y, p=smooth(i): p(x, y) + (255,))
        else:
            write_bmp24(path, width, height, smooth(i))
        pictures.append(path)
    sub = os.path.join(folder, "夏天")
    os.makedirs(sub)
    for i in range(6):
        write_jpeg(os.path.join(sub, "f%d.jpg" % i), 800 + 40 * i, 600, smooth(20 + i))
    return pictures, sub


def program_folder(name):
    folder = os.path.join(WORK, name)
    os.makedirs(folder)
    for exe in ("Tessary.exe", "tessary-batch.exe"):
        shutil.copy(os.path.join(BUILD, exe), folder)
    shutil.copy(os.path.join(SOURCE, "src", "app", "res", "logo.bmp"), folder)
    return folder


def start(program, arguments, pin=None):
    env = {k: v for k, v in os.environ.items() if k != "TESSARY_LANGUAGE"}
    command = ["wine", os.path.join(program, "Tessary.exe")] + arguments
    if pin is not None:
        command = ["taskset", "-c", str(pin)] + command
    return subprocess.Popen(command, cwd=program, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def stop(process):
    """文件 ▸ 退出, as a person ends the program (a run still going is stopped and its sets in progress saved)."""
    main_window = w.find_main_window()
    if main_window:
        w.choose(main_window, ("alt+f", "x"))
    try:
        process.wait(timeout=60)
    except subprocess.TimeoutExpired:
        process.kill()


def texts(caption):
    out = subprocess.run(["wine", os.path.join(BUILD, "tests", "window_texts.exe"), caption],
                         stdin=subprocess.DEVNULL, capture_output=True)
    return out.stdout.decode("utf-8", errors="replace").splitlines()


def run_status():
    """The run window's status line (its first control), or None while there is no run window."""
    lines = texts(RUN_CAPTION)
    return lines[0] if lines else None


def done_of(status):
    found = re.match(r"已完成 (\d+) / (\d+)", status or "")
    return (int(found.group(1)), int(found.group(2))) if found else None


def wait_for_end(seconds=600):
    return w.wait_for("the run to end", lambda: (lambda s: s if s and (s.startswith("完成") or s.startswith("已取消")) else None)(run_status()), seconds)


def set_bytes(folder):
    result = {}
    for name in NAMES:
        with open(os.path.join(folder, name), "rb") as f:
            result[name] = f.read()
    return result


def batch_sets(program, arguments, out):
    result = subprocess.run(["wine", os.path.join(program, "tessary-batch.exe"), "--utf8", "--out", w.windows_path(out)]
                            + arguments, stdin=subprocess.DEVNULL, capture_output=True)
    expect(result.returncode == 0, "tessary-batch exited with %d: %s" % (result.returncode,
                                                                        result.stdout.decode("utf-8", "replace")[-600:]))


def expect_same_sets(window_folder, batch_folder, names):
    for name in names:
        window_set, batch_set = set_bytes(os.path.join(window_folder, name)), set_bytes(os.path.join(batch_folder, name))
        for file in NAMES:
            expect(window_set[file] == batch_set[file], "%s: the window's %s differs from tessary-batch's" % (name, file))
        extra = set(os.listdir(os.path.join(window_folder, name))) - set(NAMES)
        expect(not extra, "%s holds more than its set: %r" % (name, extra))


def shot(name):
    os.makedirs(SHOTS, exist_ok=True)
    path = os.path.join(SHOTS, name)
    w.run("import-im6.q16", "-window", "root", path)
    return path


def click_in(caption, x, y):
    (left, top), _ = w.client_area(caption)
    w.run("xdotool", "mousemove", "--sync", str(left + x), str(top + y), check=False)
    time.sleep(0.2)
    w.run("xdotool", "click", "1")


def window_named(name):
    for window in w.windows_of("tessary.exe"):
        if w.name_of(window) == name:
            return window
    return None


def part_command_line(pictures, sub):
    """1. 12 pictures and a folder of 6 on the command line."""
    program = program_folder("command-line")
    process = start(program, [w.windows_path(p) for p in pictures] + [w.windows_path(sub)])
    try:
        w.wait_for("the main window", w.find_main_window, 90)
        w.wait_for("the run window", lambda: window_named(RUN_CAPTION), 90)
        status = wait_for_end()
        time.sleep(0.5)
        shot("run.png")
        expect(status.startswith("完成 18 套，失败 0 张"), "the run ended with %r" % status)
        names = [os.path.basename(p) for p in pictures] + ["f%d.jpg" % i for i in range(6)]
        batch_out = os.path.join(WORK, "command-line-batch")
        batch_sets(program, [w.windows_path(p) for p in pictures] + [w.windows_path(sub)], batch_out)
        expect_same_sets(program, batch_out, names)
        status_line = [line for line in w.window_texts() if "文件已经保存至" in line]
        expect(len(status_line) == 1 and any(status_line[0].endswith(n + "\\") for n in names),
               "the main window's status line: %r" % status_line)
    finally:
        stop(process)


def part_cancel():
    """2. A long run on one processor: the main window answers meanwhile; 取消 part-way."""
    program = program_folder("cancel")
    big = os.path.join(WORK, "big")
    os.makedirs(big)
    # Noise, which the PNG reader inflates at its slowest (a JPEG would be decoded at an eighth of its size); the
    # same file under 300 names.
    first = os.path.join(big, "b000.png")
    subprocess.run(["convert-im6.q16", "-size", "4000x3000", "xc:white", "+noise", "Random", "-depth", "8",
                    "-define", "png:color-type=2", first], check=True, stdin=subprocess.DEVNULL)
    count = 300
    for i in range(1, count):
        os.link(first, os.path.join(big, "b%03d.png" % i))
    process = start(program, [w.windows_path(big)], pin=os.sched_getaffinity(0).pop())
    try:
        main_window = w.wait_for("the main window", w.find_main_window, 90)
        w.wait_for("the run window", lambda: window_named(RUN_CAPTION), 90)
        w.wait_for("two sets made", lambda: (done_of(run_status()) or (0, 0))[0] >= 2, 300)
        # The main window answers while the run goes: its menu from the keyboard opens the About box.
        w.choose(main_window, w.ABOUT)
        about = w.wait_for("the About box", lambda: window_named(ABOUT_CAPTION), 60)
        during = done_of(run_status())
        expect(during is not None and during[0] < count, "the run was not going with the About box open: %r" % (during,))
        shot("about_during_run.png")
        w.run("xdotool", "windowactivate", "--sync", about, check=False)
        w.run("xdotool", "key", "Return")
        w.wait_for("the About box to close", lambda: window_named(ABOUT_CAPTION) is None, 60)
        # 取消.
        run_window = window_named(RUN_CAPTION)
        w.run("xdotool", "windowactivate", "--sync", run_window, check=False)
        click_in(RUN_CAPTION, *CANCEL_BUTTON)
        status = wait_for_end()
        time.sleep(0.5)
        shot("cancelled.png")
        found = re.match(r"已取消：完成 (\d+) 套，失败 (\d+) 张，未制作 (\d+) 张", status)
        expect(found is not None, "after 取消 the status says %r" % status)
        made, failed, not_made = (int(v) for v in found.groups())
        expect(failed == 0 and 0 < made < count and made + not_made == count, "after 取消: %r" % status)
        sets = sorted(n for n in os.listdir(program) if os.path.isdir(os.path.join(program, n)))
        expect(len(sets) == made, "%d set folders for %d sets made: %r" % (len(sets), made, sets))
        batch_out = os.path.join(WORK, "cancel-batch")
        batch_sets(program, [w.windows_path(first)], batch_out)
        reference = set_bytes(os.path.join(batch_out, "b000.png"))
        for name in sets:
            expect(set_bytes(os.path.join(program, name)) == reference, "the set %s is not whole and right" % name)
            extra = set(os.listdir(os.path.join(program, name))) - set(NAMES)
            expect(not extra, "%s holds more than its set: %r" % (name, extra))
    finally:
        stop(process)


def part_drop_and_paste(pictures, sub):
    """3. Options from the menu, a folder dropped by XDND; two copied files pasted."""
    program = program_folder("drop")
    process = start(program, [])
    try:
        main_window = w.wait_for("the main window", w.find_main_window, 90)
        for keys in (w.KEEP_PROPORTIONS, w.STANDARD_JPEG, w.DEFINITION[2]):
            w.choose(main_window, keys)
        marks = w.menu()
        expect(w.marks_of(marks, "保持比例(&K)") == "checked" and w.marks_of(marks, "保存为标准 JPEG(&J)") == "checked",
               "the options were not chosen: %r" % marks)
        (left, top), _ = w.client_area()
        at = (left + 8 + 160, top + 88 + 240)  # over the source box
        result = subprocess.run([DEBIAN_PYTHON, os.path.join(os.path.dirname(os.path.abspath(__file__)), "xdnd_drop.py"),
                                 str(at[0]), str(at[1]), sub], stdin=subprocess.DEVNULL, capture_output=True, text=True)
        expect(result.returncode == 0, "the drop: %s %s" % (result.stdout, result.stderr))
        w.wait_for("the run window", lambda: window_named(RUN_CAPTION), 90)
        status = wait_for_end()
        shot("dropped.png")
        expect(status.startswith("完成 6 套，失败 0 张"), "the dropped folder's run ended with %r" % status)
        batch_out = os.path.join(WORK, "drop-batch")
        arguments = ["--fit", "smart", "--format", "jpeg", "--scale", "2"]
        batch_sets(program, arguments + [w.windows_path(sub)], batch_out)
        expect_same_sets(program, batch_out, ["f%d.jpg" % i for i in range(6)])

        # Two files copied in a file manager (the X clipboard's text/uri-list), pasted with Ctrl+V.
        uris = "".join("file://" + p + "\r\n" for p in pictures[:2])
        owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", "text/uri-list"],
                                 stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        owner.stdin.write(uris.encode())
        owner.stdin.close()
        try:
            w.wait_for("the X clipboard to offer the files", lambda: "text/uri-list" in subprocess.run(
                ["xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"], stdin=subprocess.DEVNULL,
                capture_output=True, text=True, errors="replace", timeout=5).stdout.split(), 15)
            time.sleep(1)
            w.run("xdotool", "windowactivate", "--sync", main_window, check=False)
            w.run("xdotool", "key", "ctrl+v")
            w.wait_for("the pasted files' run", lambda: (run_status() or "").startswith("完成 2 套"), 300)
        finally:
            owner.kill()
        batch_sets(program, arguments + [w.windows_path(p) for p in pictures[:2]], batch_out)
        expect_same_sets(program, batch_out, [os.path.basename(p) for p in pictures[:2]])
    finally:
        stop(process)


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    f.set_dpi(96)  # the run window's button is clicked at its place at 96 DPI
    pictures, sub = make_pictures(os.path.join(WORK, "pictures"))
    part_command_line(pictures, sub)
    part_cancel()
    part_drop_and_paste(pictures, sub)
    print("many pictures end-to-end: 3 passed, 0 failed")


if __name__ == "__main__":
    main()
