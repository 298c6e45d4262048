#!/usr/bin/env python3
"""The read-me's picture, docs/main-window.png: Tessary.exe under Wine opens a photo-like picture given on its
command line, 处理 makes its set, and the window is taken as the screen shows it (its frame included).
Run through scripts/readme_screenshot.sh, which builds the program and starts Wine and a display.

    readme_screenshot.py BUILD_FOLDER SOURCE_FOLDER
"""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import window_e2e as w  # noqa: E402  (its helpers: xdotool, waiting, the main window's place and controls)

BUILD = os.path.abspath(sys.argv[1])
SOURCE = os.path.abspath(sys.argv[2])
WORK = os.path.join(BUILD, "readme_screenshot")
SHOT = os.path.join(SOURCE, "docs", "main-window.png")


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    # The program where a user would unpack it, C:\汐镶格\ (in the Wine prefix), so the status line reads so.
    program = os.path.join(os.environ["WINEPREFIX"], "drive_c", "汐镶格")
    shutil.rmtree(program, ignore_errors=True)
    os.makedirs(program)
    shutil.copy(os.path.join(BUILD, "Tessary.exe"), program)
    shutil.copy(os.path.join(SOURCE, "src", "app", "res", "logo.bmp"), program)
    # A photo-like picture of the designed 320x480, so that 处理 asks nothing: the same seed every time.
    picture = os.path.join(WORK, "海边.png")
    w.run("convert-im6.q16", "-size", "320x480", "-seed", "26", "plasma:lightskyblue-darkseagreen", "-blur", "0x2",
          "-modulate", "100,70", picture)
    process = subprocess.Popen(["wine", os.path.join(program, "Tessary.exe"), w.windows_path(picture)], cwd=program,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        main_window = w.wait_for("the main window", w.find_main_window, 60)
        time.sleep(1)
        w.click(main_window, *w.PROCESS_BUTTON)
        out = os.path.join(program, "海边.png")
        names = ["top.jpg"] + ["bottom%d.jpg" % k for k in range(1, 9)]
        w.wait_for("the nine files", lambda: all(os.path.exists(os.path.join(out, n)) for n in names))
        w.run("xdotool", "mousemove", "0", "0")  # no tooltip over the window
        time.sleep(1.5)
        w.run("import-im6.q16", "-window", main_window, "-frame", "-strip", SHOT)
        print("screenshot: %s" % SHOT)
    finally:
        process.terminate()
        process.wait(timeout=30)
        shutil.rmtree(program, ignore_errors=True)


if __name__ == "__main__":
    main()
