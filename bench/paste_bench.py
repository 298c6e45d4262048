"""How much the window's own process grows when a picture is pasted from the X clipboard (xclip), against the
bound of the picture's bytes plus 40 MB:
  - a valid PNG of about 60 MB (4000 x 4000 noise with an alpha channel, stored without compression), as image/png;
  - a 1 KB RLE8 bitmap declaring 10000 x 10000 pixels, as image/bmp (the bomb: its pixels may only ever be made
    in the decoder process, under its limits).
Each paste starts a fresh Tessary.exe; its peak resident memory is reset (/proc/PID/clear_refs) once the window
is up and idle, then read (VmHWM) after the paste has been answered. Growth = that peak - the resident memory
before the paste. Repeated ROUNDS times: median and spread. Usage (from bench/paste_bench.sh):
python3 bench/paste_bench.py BUILD SOURCE ROUNDS"""
import os
import shutil
import statistics
import struct
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import window_e2e as w  # noqa: E402

BUILD = os.path.abspath(sys.argv[1])
SOURCE = os.path.abspath(sys.argv[2])
ROUNDS = int(sys.argv[3]) if len(sys.argv) > 3 else 3
WORK = os.path.join(BUILD, "paste-bench")
PROGRAM = os.path.join(WORK, "program")


def big_png(path, side=4000):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    noise = os.urandom(side * 4)
    rows = b"".join(b"\0" + noise[(y * 97) % len(noise):] + noise[:(y * 97) % len(noise)] for y in range(side))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows, 0)) + chunk(b"IEND", b""))


def rle8_bomb(path, side=10000):
    palette = b"".join(bytes((i, 255 - i, i // 2, 0)) for i in range(256))
    pixels = b"\x00\x01" + b"\x00" * 980  # end of bitmap at once; padding to about 1 KB
    info = struct.pack("<IiiHHIIiiII", 40, side, side, 1, 8, 1, len(pixels), 2835, 2835, 256, 0)
    offset = 14 + len(info) + len(palette)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + palette + pixels)


def status(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])  # kB
    return 0


def decoder_peak():
    """The peak resident memory (MB) of the running decoder processes (Tessary.exe --tessary-decoder-child)."""
    peak = 0
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                if b"--tessary-decoder-child" not in f.read():
                    continue
            peak = max(peak, status(int(entry), "VmHWM"))
        except OSError:
            continue
    return peak / 1024.0


def paste_growth(path, mime):
    env = {k: v for k, v in os.environ.items() if k != "TESSARY_LANGUAGE"}
    process = subprocess.Popen(["wine", os.path.join(PROGRAM, "Tessary.exe")], cwd=PROGRAM, env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    owner = None
    try:
        main_window = w.wait_for("the main window", w.find_main_window, 60)
        owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", mime, "-i", path],
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.5)
        w.click(main_window, 500, 300)
        time.sleep(1)
        before = status(process.pid, "VmRSS")
        with open("/proc/%d/clear_refs" % process.pid, "w") as f:
            f.write("5")
        w.run("xdotool", "key", "ctrl+v")
        # Answered: the source box shows the picture, or a message box says why not, within a few seconds.
        time.sleep(8)
        peak = status(process.pid, "VmHWM")
        decoder = decoder_peak()
        # What the window shows after the paste (the picture in the source box, or a message box).
        w.screenshot("paste-bench-%s.png" % os.path.basename(path).split(".")[0])
        return (peak - before) / 1024.0, before / 1024.0, decoder
    finally:
        if owner is not None:
            owner.kill()
            owner.wait()
        process.kill()
        process.wait()
        time.sleep(2)  # its decoder process ends with it (its job)


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(PROGRAM)
    shutil.copy(os.path.join(BUILD, "Tessary.exe"), PROGRAM)
    shutil.copy(os.path.join(SOURCE, "src", "app", "res", "logo.bmp"), PROGRAM)
    png = os.path.join(WORK, "big.png")
    bomb = os.path.join(WORK, "bomb.bmp")
    big_png(png)
    rle8_bomb(bomb)
    print("%-34s %10s %14s %16s %12s" % ("pasted", "bytes MB", "growth MB", "spread", "bound MB"))
    for path, mime in ((png, "image/png"), (bomb, "image/bmp")):
        size_mb = os.path.getsize(path) / 1048576.0
        results = [paste_growth(path, mime) for _ in range(ROUNDS)]
        growths = [g for g, _, _ in results]
        decoders = [d for _, _, d in results]
        bound = size_mb + 40
        median = statistics.median(growths)
        print("%-34s %10.1f %14.1f %16s %12.1f  %s (window %.0f MB before)" % (
            os.path.basename(path) + " as " + mime, size_mb, median, "%.1f-%.1f" % (min(growths), max(growths)),
            bound, "met" if median <= bound else "NOT met", results[0][1]))
        print("%-34s the decoder process's peak: %.0f MB (%.0f-%.0f)" % (
            "", statistics.median(decoders), min(decoders), max(decoders)))
        kind = "png" if mime == "image/png" else "bmp"
        # For bench/paste_bench.sh's figures: every round's value.
        print("%s_growth %s" % (kind, " ".join("%.1f" % g for g in growths)))
        print("%s_decoder %s" % (kind, " ".join("%.1f" % d for d in decoders)))
        print("%s_bytes %.1f" % (kind, size_mb))


main()
