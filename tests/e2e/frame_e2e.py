#!/usr/bin/env python3
"""The main window as a person meets it, at 96 and at 144 DPI (Wine's LogPixels), through xdotool:

0. The client area is the designed 996 x 667 scaled for the DPI (1494 x 1000 at 144), and the menu bar above it
   holds every entry with its letter, key and state (read from the program's process with tests' window_texts.exe --menu).
1. Ctrl+O brings up the open dialog; a landscape picture of 960x480 is opened through it.
2. No visible control covers another (rectangles read from the window with tests' window_texts.exe), but the
   pairs the window's design puts so.
3. 处理, the size question answered Yes: the squashed set.
4. 保持比例 ticked in the 选项 menu: the source box shows the picture in its own proportions (white above and below it, the
   picture between) with the frame's black edge at the frame's place.
5. 处理 again: no question, and the set equals the picture's largest centred 2:3 region, columns 320..639.
6. The frame moved by the arrow keys (Right three times, Shift+Right, Left: twelve box pixels, a box pixel 3
   picture pixels at 96 DPI and 2 at 144), 处理: the set is byte for byte the one `tessary-batch --fit crop`
   makes of a picture of just the moved frame's columns.
7. 关于汐镶格 (the system menu's command, posted as a click on it does: openbox keeps Alt+Space) shows the
   version of this build; the 帮助 menu's 关于汐镶格 shows the same box.
Screenshots of each step are kept under build/screenshots/<dpi>/.

Run from CTest inside scripts/test.sh, which sets DISPLAY, WINEPREFIX and LANG.
"""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_e2e as w  # noqa: E402
import options_e2e as o  # noqa: E402
from bmp import write_bmp24  # noqa: E402

BUILD = os.path.abspath(sys.argv[1])
SOURCE = os.path.abspath(sys.argv[2])
WORK = os.path.join(BUILD, "e2e-frame")
DESKTOP = r"HKCU\Control Panel\Desktop"
ABOUT_COMMAND = 0x0120  # TForm1::kAboutCommand
NAMES = ["top.jpg"] + ["bottom%d.jpg" % k for k in range(1, 9)]
expect = w.expect

# Pairs of controls the window's design lets overlap (rectangles at 96 DPI): the notice's two labels, the
# column rules that start on the top rule, and the status line's last two rows on the footer band.
LABEL2, LABEL3 = (10, 36, 117, 49), (115, 36, 330, 49)
BEVEL2, BEVEL3, BEVEL4 = (334, 2, 337, 574), (662, 2, 664, 574), (8, 2, 990, 6)
LABEL1, IMAGE14 = (8, 606, 985, 619), (0, 617, 996, 667)
DESIGNED_OVERLAPS = [(LABEL2, LABEL3), (BEVEL2, BEVEL4), (BEVEL3, BEVEL4), (LABEL1, IMAGE14)]


def scaled(value, dpi):
    """As the program scales a designed length (MulDiv: rounded half away from zero)."""
    return (value * dpi + 48) // 96


def set_dpi(dpi):
    if dpi == 96:
        w.run("wine", "reg", "delete", DESKTOP, "/v", "LogPixels", "/f", check=False)
    else:
        w.run("wine", "reg", "add", DESKTOP, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f")


def rectangles():
    out = subprocess.run(["wine", os.path.join(BUILD, "tests", "window_texts.exe"), w.CAPTION.strip(), "--rectangles"],
                         stdin=subprocess.DEVNULL, capture_output=True).stdout.decode("utf-8", errors="replace")
    shown = []
    for line in out.splitlines():
        parts = line.split(" ", 5)
        if len(parts) >= 5 and parts[0] == "1":
            shown.append((tuple(int(v) for v in parts[1:5]), parts[5] if len(parts) > 5 else ""))
    return shown


def check_no_overlaps(dpi):
    shown = rectangles()
    expect(len(shown) >= 25, "read %d controls from the window" % len(shown))
    allowed = [tuple(sorted((tuple(scaled(v, dpi) for v in a), tuple(scaled(v, dpi) for v in b))))
               for a, b in DESIGNED_OVERLAPS]
    for i, (a, text_a) in enumerate(shown):
        for b, text_b in shown[i + 1:]:
            if a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]:
                expect(tuple(sorted((a, b))) in allowed,
                       "at %d DPI %s %r overlaps %s %r" % (dpi, a, text_a, b, text_b))


def pixels(shot):
    data = subprocess.run(["convert-im6.q16", shot, "-depth", "8", "rgb:-"], stdin=subprocess.DEVNULL,
                          capture_output=True).stdout
    width = int(w.run("identify-im6.q16", "-format", "%w", shot))
    return lambda x, y: tuple(data[(y * width + x) * 3:(y * width + x) * 3 + 3])


def wait_for_new_set(folder, main_window, question_expected):
    deadline = time.time() + 60
    while time.time() < deadline and not all(os.path.exists(os.path.join(folder, n)) for n in NAMES):
        other = w.other_window(main_window)
        if other is not None:
            expect(question_expected, "a window came up: %r" % w.name_of(other))
            expect(w.name_of(other) == "系统信息", "question captioned %r" % w.name_of(other))
            w.run("xdotool", "windowactivate", "--sync", other, check=False)
            time.sleep(0.3)
            w.run("xdotool", "key", "Return")
            question_expected = False
        time.sleep(0.2)
    expect(all(os.path.exists(os.path.join(folder, n)) for n in NAMES), "no set in %s" % folder)
    w.wait_for("the scratch file to go", lambda: not os.path.exists(os.path.join(os.path.dirname(folder), "temp.bmp")))
    time.sleep(0.5)


def main_window_at(dpi):
    """The program's main window once it shows, moved to the screen's corner, its client area checked at the DPI."""
    main_window = w.wait_for("the main window", w.find_main_window, 60)
    # Wine paints a scaled window only within the top-left part of the screen: keep the window there.
    w.run("xdotool", "windowmove", main_window, "0", "0", check=False)
    time.sleep(1)
    client = (scaled(w.CLIENT[0], dpi), scaled(w.CLIENT[1], dpi))
    expect(w.geometry(main_window) == client, "client area %s at %d DPI" % (w.geometry(main_window), dpi))
    return main_window


def open_by_keys(main_window, picture, with_dialog_open=lambda: None):
    """The picture opened as a person does it from the keyboard: Ctrl+O, its path typed into the dialog, Enter."""
    w.run("xdotool", "windowactivate", "--sync", main_window, check=False)
    time.sleep(0.3)
    w.run("xdotool", "key", "ctrl+o")
    dialog = w.wait_for("the open dialog after Ctrl+O", lambda: w.other_window(main_window))
    w.run("xdotool", "windowactivate", "--sync", dialog, check=False)
    time.sleep(0.5)
    with_dialog_open()
    w.run("xdotool", "key", "alt+n")
    w.run("xdotool", "key", "ctrl+a")
    w.run("xdotool", "type", "--delay", "20", w.windows_path(picture))
    time.sleep(0.3)
    w.run("xdotool", "key", "Return")
    w.wait_for("the dialog to close", lambda: w.other_window(main_window) is None)
    time.sleep(0.5)


def run_at(dpi, version):
    program = os.path.join(WORK, str(dpi), "program")
    pictures = os.path.join(WORK, str(dpi), "pictures")
    shots = os.path.join(BUILD, "screenshots", str(dpi))
    os.makedirs(program)
    os.makedirs(pictures)
    os.makedirs(shots, exist_ok=True)
    shutil.copy(os.path.join(BUILD, "Tessary.exe"), program)
    shutil.copy(os.path.join(SOURCE, "src", "app", "res", "logo.bmp"), program)
    shutil.copy(os.path.join(BUILD, "tessary-batch.exe"), program)
    picture = os.path.join(pictures, "landscape.bmp")
    write_bmp24(picture, 960, 480, o.wide_pixel)

    def shot(name):
        path = os.path.join(shots, name)
        w.run("import-im6.q16", "-window", "root", path)
        return path

    def at(x, y):  # a designed client point at this DPI
        return scaled(x, dpi), scaled(y, dpi)

    set_dpi(dpi)
    process = subprocess.Popen(["wine", os.path.join(program, "Tessary.exe")], cwd=program,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        main_window = main_window_at(dpi)

        # 0. The menu bar.
        items = w.menu()
        expect(items == w.MENU, "at %d DPI the menu bar reads %r" % (dpi, items))
        w.run("xdotool", "windowactivate", "--sync", main_window, check=False)
        w.run("xdotool", "key", "alt+f")
        time.sleep(0.8)
        shot("menu_file.png")
        w.run("xdotool", "key", "Escape", "Escape")
        time.sleep(0.3)

        # 1. Ctrl+O: the open dialog.
        open_by_keys(main_window, picture, lambda: shot("open_dialog_ctrl_o.png"))
        shot("opened.png")

        # 2. No control covers another.
        check_no_overlaps(dpi)

        # 3. 处理, Yes to the size question: the squashed set.
        out = os.path.join(program, "landscape.bmp")
        w.click(main_window, *at(*w.PROCESS_BUTTON))
        wait_for_new_set(out, main_window, question_expected=True)
        shot("squashed.png")

        # 4. 保持比例: the picture as opened, in its proportions, and the frame (from its centred start:
        # 智能取景, on by default, unticked first).
        w.choose(main_window, w.SMART_FRAME)
        w.choose(main_window, w.KEEP_PROPORTIONS)
        time.sleep(1)
        frame_shot = shot("frame.png")
        pixel = pixels(frame_shot)
        ox, oy = w.window_position(main_window)
        box_left, box_top = ox + scaled(8, dpi), oy + scaled(88, dpi)
        box_width, box_height = scaled(320, dpi), scaled(480, dpi)
        shown_height = box_width // 2  # 960x480 shown over the box's full width
        shown_top = (box_height - shown_height) // 2
        frame_left = (320 * box_width + 480) // 960
        middle = shown_top + shown_height // 2

        def white(p):
            return all(c >= 245 for c in p)

        probes = [
            ("white above the picture", (box_width // 2, shown_top // 2), white),
            ("white below the picture", (box_width // 2, shown_top + shown_height + shown_top // 2), white),
            ("the picture left of the frame", (frame_left // 2, middle), lambda p: not white(p)),
            ("the frame's black edge", (frame_left, middle), lambda p: max(p) < 90),
        ]
        for what, (x, y), ok in probes:
            p = pixel(box_left + x, box_top + y)
            expect(ok(p), "at %d DPI, %s (box %d, %d): pixel %s" % (dpi, what, x, y, p))

        # 5. 处理: no question; the largest centred 2:3 region of the picture as opened.
        shutil.rmtree(out)
        w.click(main_window, *at(*w.PROCESS_BUTTON))
        wait_for_new_set(out, main_window, question_expected=False)
        shot("frame_processed.png")
        o.check_source(out, lambda x, y: o.wide_pixel(320 + x, y))

        # 6. The arrow keys move the frame: twelve box pixels to the right.
        w.run("xdotool", "windowactivate", "--sync", main_window, check=False)
        time.sleep(0.3)
        for key in ("Right", "Right", "Right", "shift+Right", "Left"):
            w.run("xdotool", "key", key)
            time.sleep(0.2)
        time.sleep(0.5)
        shot("frame_moved_by_keys.png")
        moved_left = 320 + 12 * (960 // box_width)
        shutil.rmtree(out)
        w.click(main_window, *at(*w.PROCESS_BUTTON))
        wait_for_new_set(out, main_window, question_expected=False)
        moved = os.path.join(pictures, "moved.bmp")
        write_bmp24(moved, 320, 480, lambda x, y: o.wide_pixel(moved_left + x, y))
        batch_out = os.path.join(WORK, str(dpi), "batch")
        result = subprocess.run(["wine", os.path.join(program, "tessary-batch.exe"), "--fit", "crop", "--out",
                                 w.windows_path(batch_out), w.windows_path(moved)],
                                stdin=subprocess.DEVNULL, capture_output=True)
        expect(result.returncode == 0, "tessary-batch exited with %d" % result.returncode)
        for name in NAMES:
            with open(os.path.join(out, name), "rb") as a, open(os.path.join(batch_out, "moved.bmp", name), "rb") as b:
                expect(a.read() == b.read(), "at %d DPI the moved frame's %s differs from tessary-batch's "
                       "(columns %d..%d)" % (dpi, name, moved_left, moved_left + 319))

        # 7. 关于汐镶格: the version.
        w.run("wine", os.path.join(BUILD, "tests", "window_texts.exe"), w.CAPTION.strip(), "--system-command",
              str(ABOUT_COMMAND))
        about = w.wait_for("the About box", lambda: w.other_window(main_window))
        expect(w.name_of(about) == "关于汐镶格", "About box captioned %r" % w.name_of(about))
        time.sleep(0.5)
        shot("about.png")
        texts = subprocess.run(["wine", os.path.join(BUILD, "tests", "window_texts.exe"), "关于汐镶格"],
                               stdin=subprocess.DEVNULL, capture_output=True).stdout.decode("utf-8", errors="replace")
        expect("版本 " + version in texts, "the About box reads %r" % texts)
        w.run("xdotool", "windowactivate", "--sync", about, check=False)
        w.run("xdotool", "key", "Return")
        w.wait_for("the About box to close", lambda: w.other_window(main_window) is None)
        w.choose(main_window, w.ABOUT)
        about = w.wait_for("the About box from the 帮助 menu", lambda: w.other_window(main_window))
        expect(w.name_of(about) == "关于汐镶格", "About box captioned %r" % w.name_of(about))
        w.run("xdotool", "windowactivate", "--sync", about, check=False)
        w.run("xdotool", "key", "Return")
        w.wait_for("the About box to close", lambda: w.other_window(main_window) is None)
    finally:
        o.stop(process)


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    with open(os.path.join(BUILD, "generated", "version.txt"), encoding="utf-8") as f:
        version = f.read().strip()
    try:
        for dpi in (96, 144):
            run_at(dpi, version)
    finally:
        set_dpi(96)
    print("frame end-to-end: 1 passed, 0 failed")


if __name__ == "__main__":
    main()
