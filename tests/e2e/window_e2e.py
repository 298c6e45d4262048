#!/usr/bin/env python3
"""Uses Tessary.exe as a person would, under Wine and a (virtual) X display.

A fresh program folder holds the program and its logo.bmp. xdotool clicks "打开图像", types the path of a
640x960 picture into the open dialog, confirms, clicks "处理" and answers the size question with Enter (Yes is
the default). The nine files must then stand in the output folder with their sizes and pixels, the scratch file
must be gone, and screenshots of the window are kept under build/screenshots/. Then "更多拼图" and "素材库" are
clicked with the registry's browser entry pointing at a stand-in browser, which records how it was started.
Last, a picture kept in the program folder itself is opened and processed: its set must go into the folder
"<name> 的拼图" beside it, the status line (read with tests' window_texts.exe) must name that folder, the picture
must be untouched and the scratch file gone.

Run from CTest inside scripts/test.sh, which sets DISPLAY, WINEPREFIX and LANG.
"""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bmp import read_bmp, write_bmp24  # noqa: E402

BUILD = os.path.abspath(sys.argv[1])
SOURCE = os.path.abspath(sys.argv[2])
WORK = os.path.join(BUILD, "e2e")
PROGRAM = os.path.join(WORK, "program")
PICTURES = os.path.join(WORK, "pictures")
SHOTS = os.path.join(BUILD, "screenshots")
CAPTION = "Tessary 汐镶格 "
BROWSER_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths\IEXPLORE.EXE"
WEB_HOME = "http://tessary.test"
# The designed client area; the menu bar stands above it.
CLIENT = (996, 667)
# Click points of the controls (client coordinates at 96 DPI).
OPEN_BUTTON = (8 + 37, 8 + 12)
PROCESS_BUTTON = (89 + 35, 8 + 12)
# The menu's items as a person reaches them from the keyboard: Alt and the menu's letter, then the item's
# letters (a submenu's, then its item's).
KEEP_PROPORTIONS = ("alt+o", "k")
STANDARD_JPEG = ("alt+o", "j")
PREVIEW = ("alt+v", "p")
ABOUT = ("alt+h", "a")
DEFINITION = {1: ("alt+o", "q", "1"), 2: ("alt+o", "q", "2"), 3: ("alt+o", "q", "3")}
WALL = ("alt+o", "l", "w")
NINE = ("alt+o", "l", "n")
# The menu bar as window_texts --menu reads it at start: (depth, text, marks).
MENU = [
    (0, "文件(&F)", ""),
    (1, "打开图像(&O)…\tCtrl+O", ""),
    (1, "粘贴图像(&P)\tCtrl+V", ""),
    (1, "打开保存的文件夹(&D)", "greyed"),
    (1, "-", None),
    (1, "退出(&X)", ""),
    (0, "选项(&O)", ""),
    (1, "保持比例(&K)", ""),
    (1, "保存为标准 JPEG(&J)", ""),
    (1, "-", None),
    (1, "清晰度(&Q)", ""),
    (2, "标准(&1)  320x400", "checked,radio"),
    (2, "高清(&2)  640x800", "radio"),
    (2, "超清(&3)  960x1200", "radio"),
    (1, "布局(&L)", ""),
    (2, "照片墙(&W)", "checked,radio"),
    (2, "九宫格(&N)", "radio"),
    (0, "查看(&V)", ""),
    (1, "预览(&P)\tCtrl+P", "greyed"),
    (0, "帮助(&H)", ""),
    (1, "使用说明(&H)\tF1", ""),
    (1, "-", None),
    (1, "关于汐镶格(&A)", ""),
]


def run(*args, check=True):
    return subprocess.run(args, check=check, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          errors="replace").stdout


def windows_of(classname):
    out = run("xdotool", "search", "--onlyvisible", "--classname", classname, check=False)
    return [w for w in out.split()]


def name_of(window):
    return run("xdotool", "getwindowname", window, check=False).strip()


def wait_for(what, predicate, seconds=30):
    deadline = time.time() + seconds
    while time.time() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.2)
    raise AssertionError("timed out waiting for " + what)


def find_main_window():
    for w in windows_of("tessary.exe"):
        if name_of(w).startswith(CAPTION):
            return w
    return None


def other_window(main):
    for w in windows_of("tessary.exe"):
        if w != main and name_of(w) != "":
            return w
    return None


def client_area(caption=None):
    """The main window's client area as Windows has it: (left, top) on the screen and (width, height)."""
    out = subprocess.run(["wine", os.path.join(BUILD, "tests", "window_texts.exe"), caption or CAPTION.strip(),
                          "--client"], stdin=subprocess.DEVNULL, capture_output=True, text=True).stdout.split()
    expect(len(out) == 4, "window_texts --client gave %r" % out)
    values = [int(v) for v in out]
    return (values[0], values[1]), (values[2], values[3])


def geometry(window):
    """The client area's size (the X window Wine makes holds the menu bar too)."""
    return client_area()[1]


def to_screen(window, x, y):
    """A client point of the window on the screen."""
    (left, top), _ = client_area()
    return left + x, top + y


def move_to(window, x, y):
    """The mouse to a client point of the window."""
    sx, sy = to_screen(window, x, y)
    run("xdotool", "mousemove", "--sync", str(sx), str(sy), check=False)


def click(window, x, y):
    move_to(window, x, y)
    time.sleep(0.2)
    run("xdotool", "click", "1")


def choose(window, keys):
    """A menu item chosen from the keyboard: the window brought forward, Alt and the menu's letter, the item's."""
    run("xdotool", "windowactivate", "--sync", window, check=False)
    time.sleep(0.3)
    for key in keys:
        run("xdotool", "key", key)
        time.sleep(0.3)
    time.sleep(0.3)


def menu():
    """The main window's menu bar: (depth, text, marks) for each item, marks None for a separator."""
    out = subprocess.run(["wine", os.path.join(BUILD, "tests", "window_texts.exe"), CAPTION.strip(), "--menu"],
                         stdin=subprocess.DEVNULL, capture_output=True)
    items = []
    for line in out.stdout.decode("utf-8", errors="replace").splitlines():
        depth = (len(line) - len(line.lstrip(" "))) // 2
        item = line.strip(" ")
        if item == "-":
            items.append((depth, "-", None))
        else:
            text, marks = item.rsplit("\t", 1)
            items.append((depth, text, marks))
    return items


def marks_of(items, text):
    found = [m for _, t, m in items if t == text]
    expect(len(found) == 1, "menu item %r: %r" % (text, found))
    return found[0]


def screenshot(name):
    os.makedirs(SHOTS, exist_ok=True)
    path = os.path.join(SHOTS, name)
    run("import-im6.q16", "-window", "root", path)
    return path


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def registry_browser():
    """The browser entry's current value, or None."""
    out = subprocess.run(["wine", "reg", "query", BROWSER_KEY, "/ve"], stdin=subprocess.DEVNULL,
                         capture_output=True, text=True, errors="replace")
    for line in out.stdout.splitlines():
        if "REG_SZ" in line:
            return line.split("REG_SZ", 1)[1].strip()
    return None


def set_registry_browser(value):
    if value is None:
        run("wine", "reg", "delete", BROWSER_KEY, "/ve", "/f", check=False)
    else:
        run("wine", "reg", "add", BROWSER_KEY, "/ve", "/d", value, "/f")


def window_position(window):
    """The client area's top-left corner on the screen."""
    return client_area()[0]


def check_start_screen(shot, origin):
    """Probes of the screenshot at the designed places of the window's components (client coordinates)."""
    data = subprocess.run(["convert-im6.q16", shot, "-depth", "8", "rgb:-"], stdin=subprocess.DEVNULL,
                          capture_output=True).stdout
    width = int(run("identify-im6.q16", "-format", "%w", shot))

    def at(x, y):
        i = ((origin[1] + y) * width + origin[0] + x) * 3
        return tuple(data[i:i + 3])

    def dark(p):
        return max(p) < 90

    def near(p, q, tolerance=24):
        return all(abs(a - b) <= tolerance for a, b in zip(p, q))

    probes = [
        ("the yellow banner StaticText1 (8, 580, 982 x 17)", at(300, 586), lambda p: near(p, (255, 255, 128))),
        ("the banner's left end", at(12, 586), lambda p: near(p, (255, 255, 128))),
        ("white left of the banner", at(4, 586), lambda p: near(p, (255, 255, 255))),
        ("the placeholder in Image1 (8, 88, 320 x 480)", at(170, 300), dark),
        ("white right of Image1", at(331, 300), lambda p: near(p, (255, 255, 255))),
        ("the empty tall box Image2 (339, 8, 320 x 560)", at(500, 300), lambda p: near(p, (255, 255, 255))),
        ("the footer Image14 along the bottom", at(500, CLIENT[1] - 3), lambda p: p[2] > p[0] + 40),
        ("the footer's top edge", at(500, CLIENT[1] - 48), lambda p: p[2] > p[0]),
        ("white above the footer, in the empty status line", at(800, CLIENT[1] - 55), lambda p: near(p, (255, 255, 255))),
        ("the certified badge Image16 (153, 55, 71 x 23)", at(160, 66), lambda p: p[2] > p[0] + 60),
    ]
    for what, pixel, ok in probes:
        expect(ok(pixel), "%s: pixel %s" % (what, pixel))


def open_path(main_window, path):
    """打开图像, the path typed into the file name field, Enter."""
    click(main_window, 8 + 37, 8 + 12)
    dialog = wait_for("the open dialog", lambda: other_window(main_window))
    run("xdotool", "windowactivate", "--sync", dialog, check=False)
    time.sleep(0.5)
    run("xdotool", "key", "alt+n")
    run("xdotool", "key", "ctrl+a")
    run("xdotool", "type", "--delay", "20", path)
    time.sleep(0.3)
    run("xdotool", "key", "Return")
    wait_for("the dialog to close", lambda: dialog not in windows_of("tessary.exe"))


def window_texts():
    """The texts of the main window's controls, one a line, as window_texts.exe reads them."""
    out = subprocess.run(["wine", os.path.join(BUILD, "tests", "window_texts.exe"), CAPTION.strip()],
                         stdin=subprocess.DEVNULL, capture_output=True)
    return out.stdout.decode("utf-8", errors="replace").splitlines()


def picture_pixel(x, y):
    """The 640x960 test picture: 2x2 blocks of one colour, so halving it gives exact values."""
    bx, by = x // 2, y // 2
    return ((bx * 4) & 255, (by * 2 + 1) & 255, (bx + 3 * by) & 255)


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(PROGRAM)
    os.makedirs(PICTURES)
    shutil.copy(os.path.join(BUILD, "Tessary.exe"), PROGRAM)
    shutil.copy(os.path.join(SOURCE, "src", "app", "res", "logo.bmp"), PROGRAM)
    picture = os.path.join(PICTURES, "photo.bmp")
    write_bmp24(picture, 640, 960, picture_pixel)
    browser_folder = os.path.join(WORK, "browser")
    os.makedirs(browser_folder)
    shutil.copy(os.path.join(BUILD, "tests", "fake_browser.exe"), browser_folder)
    browser_log = os.path.join(WORK, "browser.log")

    saved_browser = registry_browser()
    set_registry_browser(windows_path(os.path.join(browser_folder, "fake_browser.exe")))
    env = dict(os.environ, TESSARY_FAKE_BROWSER_LOG=windows_path(browser_log))
    process = subprocess.Popen(["wine", os.path.join(PROGRAM, "Tessary.exe")], cwd=PROGRAM, env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        main_window = wait_for("the main window", find_main_window, 60)
        expect(geometry(main_window) == CLIENT, "client area is %s, not %s" % (geometry(main_window), CLIENT))
        time.sleep(1)
        check_start_screen(screenshot("start.png"), window_position(main_window))
        items = menu()
        expect(items == MENU, "the menu bar reads %r" % items)
        # The options' menu dropped down from the keyboard, kept as a screenshot.
        run("xdotool", "windowactivate", "--sync", main_window, check=False)
        run("xdotool", "key", "alt+o")
        time.sleep(0.8)
        screenshot("menu_options.png")
        run("xdotool", "key", "Escape", "Escape")
        time.sleep(0.3)

        # A path that does not exist: the error box, captioned with the application title, and the program goes on.
        open_path(main_window, windows_path(os.path.join(PICTURES, "missing.jpg")))
        error_box = wait_for("the error box", lambda: other_window(main_window))
        expect(name_of(error_box) == "Tessary", "error box captioned %r" % name_of(error_box))
        time.sleep(0.5)
        screenshot("error_box.png")
        run("xdotool", "windowactivate", "--sync", error_box, check=False)
        run("xdotool", "key", "Return")
        wait_for("the error box to close", lambda: other_window(main_window) is None)

        # 打开图像: the open dialog, the picture's path typed in, Enter.
        click(main_window, 8 + 37, 8 + 12)
        dialog = wait_for("the open dialog", lambda: other_window(main_window))
        run("xdotool", "windowactivate", "--sync", dialog, check=False)
        time.sleep(0.5)
        run("xdotool", "key", "alt+n")  # 文件名(N)
        run("xdotool", "key", "ctrl+a")
        run("xdotool", "type", "--delay", "20", windows_path(picture))
        time.sleep(0.3)
        screenshot("open_dialog.png")
        run("xdotool", "key", "Return")
        wait_for("the dialog to close", lambda: other_window(main_window) is None)

        # 处理: the picture is 640x960, so the size question comes first; Enter answers Yes.
        click(main_window, 89 + 35, 8 + 12)
        question = wait_for("the size question", lambda: other_window(main_window))
        expect(name_of(question) == "系统信息", "question captioned %r" % name_of(question))
        run("xdotool", "windowactivate", "--sync", question, check=False)
        time.sleep(0.3)
        run("xdotool", "key", "Return")

        out = os.path.join(PROGRAM, "photo.bmp")
        names = ["top.jpg"] + ["bottom%d.jpg" % k for k in range(1, 9)]
        wait_for("the nine files", lambda: all(os.path.exists(os.path.join(out, n)) for n in names))
        wait_for("the scratch file to go", lambda: not os.path.exists(os.path.join(PROGRAM, "temp.bmp")))
        time.sleep(1)
        screenshot("after_process.png")
        check_output_set(out, names)

        # 预览 from the menu, once there is a set; Esc closes it.
        items = menu()
        expect(marks_of(items, "预览(&P)\tCtrl+P") == "", "预览 after a save: %r" % items)
        expect(marks_of(items, "打开保存的文件夹(&D)") == "", "打开保存的文件夹 after a save: %r" % items)
        choose(main_window, PREVIEW)
        preview = wait_for("the preview", lambda: other_window(main_window))
        expect(name_of(preview) == "照片墙预览", "preview captioned %r" % name_of(preview))
        time.sleep(0.5)
        screenshot("preview_from_menu.png")
        run("xdotool", "windowactivate", "--sync", preview, check=False)
        time.sleep(0.3)
        run("xdotool", "key", "Escape")
        wait_for("Esc to close the preview", lambda: other_window(main_window) is None, 10)

        # The same picture as a lossless JPEG XL file (Debian's cjxl): opened and processed like the bitmap, the
        # same nine files.
        ppm = os.path.join(PICTURES, "photo.ppm")
        with open(ppm, "wb") as f:
            f.write(b"P6\n640 960\n255\n" + bytes(c for y in range(960) for x in range(640) for c in picture_pixel(x, y)))
        jxl = os.path.join(PICTURES, "photo.jxl")
        run("cjxl", "-d", "0", ppm, jxl)
        open_path(main_window, windows_path(jxl))
        click(main_window, 89 + 35, 8 + 12)
        question = wait_for("the size question", lambda: other_window(main_window))
        run("xdotool", "windowactivate", "--sync", question, check=False)
        time.sleep(0.3)
        run("xdotool", "key", "Return")
        out = os.path.join(PROGRAM, "photo.jxl")
        wait_for("the nine files of the JPEG XL picture", lambda: all(os.path.exists(os.path.join(out, n)) for n in names))
        wait_for("the scratch file to go", lambda: not os.path.exists(os.path.join(PROGRAM, "temp.bmp")))
        time.sleep(1)
        screenshot("after_process_jxl.png")
        check_output_set(out, names)

        # The two web links start the registry's browser with their addresses, in the browser's folder.
        for (x, address) in [(241 + 37, WEB_HOME), (164 + 37, WEB_HOME + "/forum.php?mod=forumdisplay&fid=131")]:
            click(main_window, x, 8 + 12)
            wait_for("the browser for " + address, lambda: os.path.exists(browser_log))
            with open(browser_log, encoding="utf-8") as f:
                command_line, folder = f.read().splitlines()[:2]
            os.remove(browser_log)
            expect(command_line.endswith(" " + address), "browser started as %r" % command_line)
            expect(folder.lower() == windows_path(browser_folder).lower(), "browser started in %r" % folder)

        # A picture kept beside the program stands where its set's folder would be made: the set goes into a
        # folder next to it, which the status line names, and the picture stays as it was.
        beside = os.path.join(PROGRAM, "IMG_1.bmp")
        write_bmp24(beside, 640, 960, picture_pixel)
        with open(beside, "rb") as f:
            beside_bytes = f.read()
        open_path(main_window, windows_path(beside))
        click(main_window, 89 + 35, 8 + 12)
        question = wait_for("the size question", lambda: other_window(main_window))
        run("xdotool", "windowactivate", "--sync", question, check=False)
        time.sleep(0.3)
        run("xdotool", "key", "Return")
        out = os.path.join(PROGRAM, "IMG_1.bmp 的拼图")
        wait_for("the nine files beside the picture", lambda: all(os.path.exists(os.path.join(out, n)) for n in names))
        wait_for("the scratch file to go", lambda: not os.path.exists(os.path.join(PROGRAM, "temp.bmp")))
        saved_to = ":文件已经保存至：" + windows_path(out).lower() + "\\"
        status = wait_for("the status line to name the folder",
                          lambda: [t for t in window_texts() if t.lower().endswith(saved_to)], 15)
        print("status line:", status[0])
        time.sleep(0.5)
        screenshot("picture_beside_program.png")
        check_output_set(out, names)
        expect(sorted(os.listdir(out)) == sorted(names), "beside the set: %s" % sorted(os.listdir(out)))
        with open(beside, "rb") as f:
            expect(f.read() == beside_bytes, "the picture beside the program was changed")
    finally:
        set_registry_browser(saved_browser)
        main_window = find_main_window()
        if main_window:
            run("xdotool", "windowclose", main_window, check=False)
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
    print("window end-to-end: 1 passed, 0 failed")


def check_output_set(folder, names):
    sizes = {n: os.path.getsize(os.path.join(folder, n)) for n in names}
    expect(sizes["top.jpg"] == 512054, "top.jpg is %d bytes" % sizes["top.jpg"])
    for n in names[1:]:
        expect(sizes[n] == 25654, "%s is %d bytes" % (n, sizes[n]))

    _, _, _, logo = read_bmp(os.path.join(PROGRAM, "logo.bmp"))
    width, height, bits, top = read_bmp(os.path.join(folder, "top.jpg"))
    expect((width, height, bits) == (320, 400, 32), "top.jpg is %dx%d at %d bpp" % (width, height, bits))
    badges = [(150, 340, 221, 363), (224, 342, 304, 362)]

    def in_badge(x, y):
        return any(l <= x < r and t <= y < b for l, t, r, b in badges)

    for y in range(400):
        for x in range(320):
            want = logo[y][x] if y < 80 else picture_pixel(2 * x, 2 * (y - 80))
            if not in_badge(x, y):
                expect(top[y][x] == want, "top.jpg (%d, %d) is %s, not %s" % (x, y, top[y][x], want))
    expect(any(top[y][x] != picture_pixel(2 * x, 2 * (y - 80)) for x, y in [(160, 350), (260, 350)]),
           "the badges are missing")

    red = 0
    for k in range(1, 9):
        _, _, _, tile = read_bmp(os.path.join(folder, "bottom%d.jpg" % k))
        row, column = (k - 1) // 4, (k - 1) % 4
        for y in range(80):
            for x in range(80):
                want = picture_pixel(2 * (column * 80 + x), 2 * (320 + row * 80 + y))
                if tile[y][x] != want:
                    expect(k == 8 and tile[y][x] == (255, 0, 0),
                           "bottom%d.jpg (%d, %d) is %s, not %s" % (k, x, y, tile[y][x], want))
                    red += 1
    expect(red > 20, "tile 8 carries no watermark")


if __name__ == "__main__":
    main()
