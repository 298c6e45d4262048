#!/usr/bin/env python3
"""The nine-grid at 超清 made through the window as a person makes it, at 96 and at 144 DPI, through xdotool:

1. Ctrl+O and the typed path open a landscape picture of 960x480.
2. In the 选项 menu: 清晰度 ▸ 超清 (the menu bar clicked, Right to 选项, then the items' letters),
   then 布局 ▸ 九宫格 from the keyboard (Alt+O, L, N). The menu then marks 超清 and 九宫格 and greys 保持比例 and
   保存为标准 JPEG (the nine-grid's frame is square and its files JPEG files always), and no visible control
   covers another.
3. 处理 with the frame where it starts (the centred square, columns 240..719): 1.jpg to 9.jpg, each a 1080x1080
   JPEG, byte for byte the files of `tessary-batch --scale 3 --layout nine` on the same picture.
4. The square frame dragged 20 designed pixels to the right (60 picture pixels at either DPI: the box shows the
   picture 1/3 or 1/2 its size), its black edge seen there; 处理 again: the nine files are byte for byte those of
   the batch tool given a picture of just columns 300..779, and, decoded, within JPEG's error of the area average
   of those columns to 3240x3240 computed here from the picture's own pixels.
Screenshots of each step are kept under build/screenshots/layouts/<dpi>/.

Run from CTest inside scripts/test.sh, which sets DISPLAY, WINEPREFIX and LANG.
"""
import glob
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_e2e as w  # noqa: E402
import options_e2e as o  # noqa: E402
import frame_e2e as f  # noqa: E402
from bmp import write_bmp24  # noqa: E402

BUILD = os.path.abspath(sys.argv[1])
SOURCE = os.path.abspath(sys.argv[2])
WORK = os.path.join(BUILD, "e2e-layouts")
expect = w.expect

PICTURE = (960, 480)
SIDE = 480                  # the square's side in picture pixels: the picture's height
CENTRED_LEFT = 240          # the largest centred square of 960x480
DRAG = 20                   # designed (96 DPI) pixels to the right
MOVED_LEFT = CENTRED_LEFT + 60
TILE = 1080                 # 超清: three times 360
NAMES = ["%d.jpg" % k for k in range(1, 10)]
# Designed client rectangle (96 DPI): the source box.
IMAGE1 = (8, 88, 328, 568)
# The JPEG files against the exact average: a mean error per channel, and a share of samples off by more.
MEAN_LIMIT, FAR, FAR_SHARE = 1.5, 24, 0.002


def landscape_pixel(x, y):
    """The 960x480 picture: red steps 37 levels a column, so a square one column off differs everywhere."""
    return ((x * 37) & 255, (y * 5 + (x >> 7)) & 255, (x * 11 + y * 7) & 255)


def jpeg_size(path):
    """(width, height) from a baseline JPEG's SOF0 segment."""
    with open(path, "rb") as fh:
        data = fh.read()
    expect(data[:3] == b"\xff\xd8\xff", "%s does not start with the JPEG signature" % path)
    at = 2
    while at + 4 <= len(data):
        expect(data[at] == 0xFF, "%s: no marker at %d" % (path, at))
        marker, length = data[at + 1], int.from_bytes(data[at + 2:at + 4], "big")
        if marker == 0xC0:
            return int.from_bytes(data[at + 7:at + 9], "big"), int.from_bytes(data[at + 5:at + 7], "big")
        expect(marker not in (0xC1, 0xC2, 0xC3, 0xDA), "%s is not a baseline JPEG (marker %02X)" % (path, marker))
        at += 2 + length
    raise AssertionError("%s has no SOF0 segment" % path)


def decoded(path):
    """The JPEG file decoded by djpeg: (width, rgb bytes)."""
    data = subprocess.run(["djpeg", "-pnm", path], stdin=subprocess.DEVNULL, capture_output=True, check=True).stdout
    fields = data[:40].split(maxsplit=4)  # P6 width height maxval, the pixels after one whitespace byte
    expect(fields[0] == b"P6" and fields[3] == b"255", "djpeg gave %r" % fields[:4])
    width, height = int(fields[1]), int(fields[2])
    return width, data[len(data) - width * height * 3:]


def overlaps(source, dest):
    """For each destination pixel, the source pixels it overlaps and by how much, in the area-average filter's
    scaled units (source pixel i spans [i*dest, (i+1)*dest), destination pixel x spans [x*source, (x+1)*source))."""
    table = []
    for x in range(dest):
        start, end = x * source, (x + 1) * source
        table.append([(i, min(end, (i + 1) * dest) - max(start, i * dest))
                      for i in range(start // dest, (end - 1) // dest + 1)])
    return table


def check_against_average(folder, left):
    """The nine tiles, decoded, against the square at `left` averaged to 3 x TILE exactly as the program averages
    (each channel sum(source * x-overlap * y-overlap) / (side * side), rounded half up), sampled every 7th pixel
    both ways. Tile 9's lower right quarter, where the watermark is, is left out."""
    dest, step = 3 * TILE, 7
    weights = overlaps(SIDE, dest)
    area = SIDE * SIDE
    tiles = {}
    errors, far, count = 0, 0, 0
    for y in range(0, dest, step):
        for x in range(0, dest, step):
            k = (y // TILE) * 3 + x // TILE + 1
            tx, ty = x % TILE, y % TILE
            if k == 9 and tx >= TILE // 2 and ty >= TILE // 2:
                continue
            if k not in tiles:
                tiles[k] = decoded(os.path.join(folder, "%d.jpg" % k))
            width, pixels = tiles[k]
            sums = [0, 0, 0]
            for j, wy in weights[y]:
                for i, wx in weights[x]:
                    p = landscape_pixel(left + i, j)
                    for c in range(3):
                        sums[c] += p[c] * wx * wy
            at = (ty * width + tx) * 3
            for c in range(3):
                d = abs(pixels[at + c] - (2 * sums[c] + area) // (2 * area))
                errors += d
                far += d > FAR
                count += 1
    mean = errors / count
    print("%s against the average of columns %d..%d: mean %.3f, %d of %d samples off by more than %d"
          % (folder, left, left + SIDE - 1, mean, far, count, FAR))
    expect(mean <= MEAN_LIMIT, "%s differs from the average by %.3f levels mean" % (folder, mean))
    expect(far <= FAR_SHARE * count, "%s: %d of %d samples off by more than %d" % (folder, far, count, FAR))


def check_set(folder):
    for name in NAMES:
        size = jpeg_size(os.path.join(folder, name))
        expect(size == (TILE, TILE), "%s is %dx%d" % (os.path.join(folder, name), *size))


def files_of(folder):
    result = {}
    for name in NAMES:
        with open(os.path.join(folder, name), "rb") as fh:
            result[name] = fh.read()
    return result


def batch_set(picture, out):
    """The nine files tessary-batch makes of the picture at 超清."""
    result = subprocess.run(["wine", os.path.join(BUILD, "tessary-batch.exe"), "--scale", "3", "--layout", "nine",
                             "--out", w.windows_path(out), w.windows_path(picture)],
                            stdin=subprocess.DEVNULL, capture_output=True)
    expect(result.returncode == 0, "tessary-batch exited with %d: %r" % (result.returncode, result.stdout[-400:]))
    folder = os.path.join(out, os.path.basename(picture))
    check_set(folder)
    return files_of(folder)


def expect_same_files(window_folder, batch_files, what):
    window_files = files_of(window_folder)
    for name in NAMES:
        expect(window_files[name] == batch_files[name],
               "%s: the window's %s differs from the batch tool's" % (what, name))


def wait_for_set(folder, main_window):
    deadline = time.time() + 90
    while time.time() < deadline and not all(os.path.exists(os.path.join(folder, n)) for n in NAMES):
        other = w.other_window(main_window)
        if other is not None:
            time.sleep(0.5)
            w.screenshot("layouts_unexpected_window.png")
            texts = subprocess.run(["wine", os.path.join(BUILD, "tests", "window_texts.exe"), w.name_of(other)],
                                   stdin=subprocess.DEVNULL, capture_output=True).stdout.decode("utf-8", "replace")
            raise AssertionError("a window came up: %r reading %r" % (w.name_of(other), texts))
        time.sleep(0.2)
    expect(all(os.path.exists(os.path.join(folder, n)) for n in NAMES), "no nine files in %s" % folder)
    w.wait_for("the scratch file to go", lambda: not os.path.exists(os.path.join(os.path.dirname(folder), "temp.bmp")))
    time.sleep(0.5)


def drop_down_file_menu(main_window):
    """Clicks 文件, the menu bar's first entry, the window brought forward first (a click that only brings it
    forward opens nothing). Wine's dropped menu is no window xdotool finds: what the keys then choose in it is
    read back from the menu."""
    (left, top), _ = w.client_area()
    w.run("xdotool", "windowactivate", "--sync", main_window, check=False)
    time.sleep(0.3)
    # The menu bar stands right above the client area (19 pixels high at 96 DPI): 8 pixels up is inside it.
    w.run("xdotool", "mousemove", "--sync", str(left + 12), str(top - 8), check=False)
    time.sleep(0.2)
    w.run("xdotool", "click", "1")
    time.sleep(0.5)


def run_at(dpi):
    base = os.path.join(WORK, str(dpi))
    program, pictures = os.path.join(base, "program"), os.path.join(base, "pictures")
    shots = os.path.join(BUILD, "screenshots", "layouts", str(dpi))
    for folder in (program, pictures, shots):
        os.makedirs(folder, exist_ok=True)
    shutil.copy(os.path.join(BUILD, "Tessary.exe"), program)
    shutil.copy(os.path.join(SOURCE, "src", "app", "res", "logo.bmp"), program)
    picture = os.path.join(pictures, "landscape.bmp")
    write_bmp24(picture, PICTURE[0], PICTURE[1], landscape_pixel)
    moved = os.path.join(pictures, "moved.bmp")
    write_bmp24(moved, SIDE, SIDE, lambda x, y: landscape_pixel(MOVED_LEFT + x, y))

    def shot(name):
        path = os.path.join(shots, name)
        w.run("import-im6.q16", "-window", "root", path)
        return path

    def at(x, y):  # a designed client point at this DPI
        return f.scaled(x, dpi), f.scaled(y, dpi)

    f.set_dpi(dpi)
    process = subprocess.Popen(["wine", os.path.join(program, "Tessary.exe")], cwd=program,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        main_window = f.main_window_at(dpi)

        # 1. Ctrl+O and the path.
        f.open_by_keys(main_window, picture)

        # 2. 超清 from the menu the mouse dropped down, 九宫格 from the keyboard.
        drop_down_file_menu(main_window)
        time.sleep(0.3)
        # Right to 选项, Q for its submenu 清晰度, 3 for 超清.
        w.run("xdotool", "key", "Right")
        time.sleep(0.3)
        shot("options_dropped.png")
        w.run("xdotool", "key", "q")
        time.sleep(0.3)
        shot("definition_dropped.png")
        w.run("xdotool", "key", "3")
        time.sleep(0.5)
        expect(w.marks_of(w.menu(), "超清(&3)  960x1200") == "checked,radio", "超清 is not marked in the menu")
        w.choose(main_window, w.NINE)
        time.sleep(0.5)
        shot("nine_chosen.png")
        items = w.menu()
        expect(w.marks_of(items, "九宫格(&N)") == "checked,radio", "九宫格 is not marked: %r" % items)
        expect(w.marks_of(items, "照片墙(&W)") == "radio", "照片墙 is still marked: %r" % items)
        expect(w.marks_of(items, "保持比例(&K)") == "greyed", "保持比例 in the nine-grid: %r" % items)
        expect(w.marks_of(items, "保存为标准 JPEG(&J)") == "greyed", "保存为标准 JPEG in the nine-grid: %r" % items)
        f.check_no_overlaps(dpi)

        # 3. 处理 with the centred square: the batch tool's files.
        out = os.path.join(program, "landscape.bmp")
        w.click(main_window, *at(*w.PROCESS_BUTTON))
        wait_for_set(out, main_window)
        shot("centred_processed.png")
        check_set(out)
        expect_same_files(out, batch_set(picture, os.path.join(base, "batch")), "the centred square at %d DPI" % dpi)
        status = [line for line in w.window_texts() if "九宫格，超清 1080x1080" in line]
        expect(status, "no status line names the nine-grid at 超清")

        # 4. The frame dragged, 处理: the square at its new place.
        box = [f.scaled(v, dpi) for v in IMAGE1]
        box_width, box_height = box[2] - box[0], box[3] - box[1]
        w.move_to(main_window, box[0] + box_width // 2, box[1] + box_height // 2)
        time.sleep(0.3)
        w.run("xdotool", "mousedown", "1")
        distance = f.scaled(DRAG, dpi)
        for part in (distance // 4,) * 3 + (distance - 3 * (distance // 4),):
            time.sleep(0.1)
            w.run("xdotool", "mousemove_relative", "--", str(part), "0")
        time.sleep(0.2)
        w.run("xdotool", "mouseup", "1")
        time.sleep(0.5)
        dragged = shot("frame_dragged.png")
        pixel = f.pixels(dragged)
        ox, oy = w.window_position(main_window)
        shown_height = box_width * PICTURE[1] // PICTURE[0]
        middle = (box_height - shown_height) // 2 + shown_height // 2
        # The frame's outer black lines: at its left column and one left of its right end (as MulDiv places them).
        for edge, column, inside in (("left", MOVED_LEFT, 0), ("right", MOVED_LEFT + SIDE, 1)):
            x = (column * box_width + PICTURE[0] // 2) // PICTURE[0] - inside
            p = pixel(ox + box[0] + x, oy + box[1] + middle)
            expect(max(p) < 90, "at %d DPI the moved frame's %s edge (box %d, %d): pixel %s" % (dpi, edge, x, middle, p))
        shutil.rmtree(out)
        w.click(main_window, *at(*w.PROCESS_BUTTON))
        wait_for_set(out, main_window)
        shot("moved_processed.png")
        check_set(out)
        expect_same_files(out, batch_set(moved, os.path.join(base, "batch-moved")), "the moved square at %d DPI" % dpi)
        check_against_average(out, MOVED_LEFT)
    finally:
        o.stop(process)


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    shutil.rmtree(os.path.join(BUILD, "screenshots", "layouts"), ignore_errors=True)
    only = [int(a) for a in sys.argv[3:]] or [96, 144]
    try:
        for dpi in only:
            run_at(dpi)
    finally:
        f.set_dpi(96)
    print("layouts end-to-end: 1 passed, 0 failed")


if __name__ == "__main__":
    main()
