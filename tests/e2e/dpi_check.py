#!/usr/bin/env python3
"""The main window at 96 and at 144 DPI (Wine's LogPixels): its layout scales with the DPI (checked inside
test_app.exe against the design table), and the nine saved files are byte-identical between the two runs.
Run from CTest inside scripts/test.sh, which sets DISPLAY, WINEPREFIX and LANG."""
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile

BUILD = os.path.abspath(sys.argv[1])
TEST_APP = os.path.join(BUILD, "tests", "test_app.exe")
WORK = os.path.join(BUILD, "dpi")
DESKTOP = r"HKCU\Control Panel\Desktop"
NAMES = ["top.jpg"] + ["bottom%d.jpg" % k for k in range(1, 9)]


def reg(*args):
    subprocess.run(["wine", "reg", *args], stdin=subprocess.DEVNULL, capture_output=True)


def run_at(dpi):
    out = os.path.join(WORK, str(dpi))
    if dpi == 96:
        reg("delete", DESKTOP, "/v", "LogPixels", "/f")
    else:
        reg("add", DESKTOP, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f")
    env = dict(os.environ, TESSARY_EXPECT_DPI=str(dpi), TESSARY_DPI_OUTPUT="Z:" + out.replace("/", "\\"))
    # One process per test: Wine 8's X11 driver fails (BadWindow) when a process makes a second main window
    # after destroying the first at a scaled DPI; the program itself makes its window once.
    for test in window_tests():
        returncode, stdout, stderr = run_wine([TEST_APP, "--gtest_filter=" + test], env)
        print(stdout)
        if returncode != 0:
            print(stderr)
            raise AssertionError("%s at %d DPI failed" % (test, dpi))
    return out


def run_wine(command, env=None):
    """The exit code, output and errors of one Windows program. The output goes to files, not pipes: a pipe would
    also wait for every process that inherited it (Wine's helpers, a decoder process still being ended), which on
    a busy machine held each run here for many seconds after the program itself had ended."""
    with tempfile.TemporaryFile() as stdout, tempfile.TemporaryFile() as stderr:
        returncode = subprocess.run(["wine", *command], env=env, stdin=subprocess.DEVNULL, stdout=stdout,
                                    stderr=stderr).returncode
        stdout.seek(0)
        stderr.seek(0)
        return (returncode, stdout.read().decode("utf-8", "replace"), stderr.read().decode("utf-8", "replace"))


def window_tests():
    listing = run_wine([TEST_APP, "--gtest_list_tests", "--gtest_filter=FormTest.*"])[1]
    return ["FormTest." + line.strip() for line in listing.splitlines() if line.startswith("  ")]


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    try:
        at96 = run_at(96)
        at144 = run_at(144)
    finally:
        reg("delete", DESKTOP, "/v", "LogPixels", "/f")
    for name in NAMES:
        if not filecmp.cmp(os.path.join(at96, name), os.path.join(at144, name), shallow=False):
            raise AssertionError("%s differs between 96 and 144 DPI" % name)
    print("dpi check: 1 passed, 0 failed")


if __name__ == "__main__":
    main()
