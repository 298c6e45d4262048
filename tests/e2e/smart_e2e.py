#!/usr/bin/env python3
"""智能取景 as a person meets it, through xdotool under Wine:

1. `tessary-batch --fit smart` on a landscape group photo (dlib's example 2008_002506.jpg, 500 x 375, three
   faces) reports the frame it places: on two of the faces, off the centre.
2. In the window, the same photo opened with Ctrl+O and 保持比例 ticked (智能取景 is on by default): the frame's
   black edge stands where that frame's left edge is, not where the centred frame's would be, and the faces are
   outlined thin. Kept as build/screenshots/smart/frame.png.
3. 处理: the nine files are byte for byte those of `tessary-batch --fit smart`.

Run from CTest inside scripts/test.sh, which sets DISPLAY, WINEPREFIX and LANG.
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_e2e as w  # noqa: E402
import frame_e2e as f  # noqa: E402
import options_e2e as o  # noqa: E402

BUILD = os.path.abspath(sys.argv[1])
SOURCE = os.path.abspath(sys.argv[2])
WORK = os.path.join(BUILD, "e2e-smart")
NAMES = f.NAMES
expect = w.expect


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    program = os.path.join(WORK, "program")
    pictures = os.path.join(WORK, "pictures")
    shots = os.path.join(BUILD, "screenshots", "smart")
    for folder in (program, pictures, shots):
        os.makedirs(folder, exist_ok=True)
    for name in ("Tessary.exe", "tessary-batch.exe"):
        shutil.copy(os.path.join(BUILD, name), program)
    shutil.copy(os.path.join(SOURCE, "src", "app", "res", "logo.bmp"), program)
    faces = glob.glob(os.path.join(BUILD, "third_party", "dlib-*", "examples", "faces"))
    expect(len(faces) == 1, "dlib's example photos: %r" % faces)
    photo = os.path.join(pictures, "group.jpg")
    shutil.copy(os.path.join(faces[0], "2008_002506.jpg"), photo)

    # 1. The batch tool's frame.
    batch_out = os.path.join(WORK, "batch")
    result = subprocess.run(["wine", os.path.join(program, "tessary-batch.exe"), "--utf8", "--fit", "smart",
                             "--out", w.windows_path(batch_out), w.windows_path(photo)],
                            stdin=subprocess.DEVNULL, capture_output=True)
    report = result.stdout.decode("utf-8", errors="replace")
    expect(result.returncode == 0, "tessary-batch --fit smart exited with %d: %s" % (result.returncode, report))
    found = re.search(r"(?:2 faces, region |2 张人脸，区域 )(\d+),(\d+) (\d+)x(\d+)", report)
    expect(found is not None, "no frame on two faces in %r" % report)
    left, top, width, height = (int(v) for v in found.groups())
    expect((top, width, height) == (0, 250, 375), "the frame %r" % (found.groups(),))
    centred_left = (500 - 250) // 2
    expect(left != centred_left, "the frame is the centred one")

    def shot(name):
        path = os.path.join(shots, name)
        w.run("import-im6.q16", "-window", "root", path)
        return path

    f.set_dpi(96)
    process = subprocess.Popen(["wine", os.path.join(program, "Tessary.exe")], cwd=program,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        main_window = f.main_window_at(96)
        expect(w.marks_of(w.menu(), "智能取景(&S)") == "checked", "智能取景 is not on at the start")
        f.open_by_keys(main_window, photo)

        # 2. 保持比例: the frame starts on the faces.
        w.choose(main_window, w.KEEP_PROPORTIONS)
        time.sleep(1)
        pixel = f.pixels(shot("frame.png"))
        ox, oy = w.window_position(main_window)
        box_left, box_top = ox + 8, oy + 88
        shown_height = 375 * 320 // 500  # the photo over the box's full width, letterboxed
        middle = (480 - shown_height) // 2 + shown_height // 2
        frame_x = (left * 320 + 250) // 500
        centred_x = (centred_left * 320 + 250) // 500
        edge = pixel(box_left + frame_x, box_top + middle)
        expect(max(edge) < 90, "the frame's black edge at box x %d: pixel %s" % (frame_x, edge))
        inside = pixel(box_left + centred_x + 1, box_top + middle)
        expect(max(inside) >= 90 or abs(centred_x - frame_x) <= 3,
               "a frame edge at the centred frame's place too (box x %d): %s" % (centred_x, inside))

        # 3. 处理: the set of --fit smart.
        out = os.path.join(program, "group.jpg")
        w.click(main_window, *w.PROCESS_BUTTON)
        f.wait_for_new_set(out, main_window, question_expected=False)
        shot("processed.png")
        for name in NAMES:
            with open(os.path.join(out, name), "rb") as a, open(os.path.join(batch_out, "group.jpg", name), "rb") as b:
                expect(a.read() == b.read(), "the window's %s differs from tessary-batch --fit smart's" % name)
    finally:
        o.stop(process)
    print("smart frame end-to-end: 1 passed, 0 failed")


if __name__ == "__main__":
    main()
