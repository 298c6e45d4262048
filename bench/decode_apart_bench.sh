#!/usr/bin/env bash
# What the decoder child costs per picture, and the time and memory of refusing hostile pictures, under Wine.
#
#   bash bench/decode_apart_bench.sh [RUNS]     (RUNS: timed runs per picture, median taken; default 5)
#
# Good pictures (a 320x480 bitmap, a 1600x1200 TIFF, a 256x256 PNG icon, made with ImageMagick) are decoded to
# 320x480 through the child and, for comparison, in the bench's own process; "child cost" is the difference.
# Hostile pictures (the same kinds the tests make) are each refused in a process of their own, so the peak
# working set printed is that refusal's (the bench process's whole footprint under Wine included). Not a test:
# the figures depend on the machine.
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
RUNS=${1:-5}
WORK=${TESSARY_BENCH_WORK:-$TESSARY_BUILD/decode-bench}

tessary_bench_start tessary-decode-bench

mkdir -p "$WORK"
cd "$WORK"
IM=$(command -v convert-im6.q16 || command -v convert)
[ -s good_320x480.bmp ] || "$IM" -seed 3 -size 320x480 plasma:fractal -type TrueColor BMP3:good_320x480.bmp
[ -s good_1600x1200.tif ] || "$IM" -seed 4 -size 1600x1200 plasma:fractal -compress None good_1600x1200.tif
[ -s good_256.ico ] || "$IM" -seed 5 -size 256x256 plasma:fractal -define icon:auto-resize=256,48,16 good_256.ico

# The hostile pictures, byte for byte as the tests build them.
python3 - <<'EOF'
import struct
def tiff(tags, nxt=0, first=0, payload=b"\x80" * 8):
    ifd = (8 + len(payload) + 1) & ~1
    out = b"II*\0" + struct.pack("<I", first or ifd) + payload
    out = out.ljust(ifd, b"\0") + struct.pack("<H", len(tags))
    for tag, typ, value in tags:
        out += struct.pack("<HHII", tag, typ, 1, value)
    return out + struct.pack("<I", nxt)
grey = [(256, 4, 4), (257, 4, 2), (258, 3, 8), (259, 3, 1), (262, 3, 1), (273, 4, 8), (277, 3, 1), (278, 4, 2),
        (279, 4, 8)]
def icon(pictures, count=0):
    count = count or len(pictures)
    data = []
    for png, w, h in pictures:
        if png:
            data.append(b"\x89PNG\r\n\x1a\n" + struct.pack(">I", 13) + b"IHDR" + struct.pack(">II", w, h) +
                        bytes([8, 6, 0, 0, 0]) + b"\0" * 4)
        else:
            data.append(struct.pack("<IiiHH6I", 40, w, h * 2, 1, 32, 0, 0, 0, 0, 0, 0) + b"\0" * (w * h * 4 + 64 if w * h < 4096 else 64))
    out = struct.pack("<HHH", 0, 1, count)
    at, offsets = 6 + 16 * count, []
    for d in data:
        offsets.append(at)
        at += len(d)
    for i in range(count):
        k = i if i < len(pictures) else 0
        _, w, h = pictures[k]
        out += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(data[k]), offsets[k])
    return out + b"".join(data)
def bmp(w, h):
    return b"BM" + struct.pack("<IHHIIiiHHIIiiII", 54 + 64, 0, 0, 54, 40, w, h, 1, 24, 0, 0, 0, 0, 0, 0) + b"\0" * 64
files = {
    "hostile_ifd_self.tif": tiff(grey, 16, 16),
    "hostile_tiles.tif": tiff([(256, 4, 320), (257, 4, 480), (258, 3, 8), (259, 3, 1), (262, 3, 1), (277, 3, 1),
                               (322, 4, 1 << 30), (323, 4, 1 << 30), (324, 4, 8), (325, 4, 8)]),
    "hostile_wrap.ico": icon([(False, 65536, 16384)]),
    "hostile_png16000.ico": icon([(False, 16, 16), (True, 16000, 16000)]),
    "hostile_65535_entries.ico": icon([(True, 1000, 1000)], 65535),
    "hostile_65500.bmp": bmp(65500, 65500),
}
for name, data in files.items():
    open(name, "wb").write(data)
EOF

BENCH=$TESSARY_BUILD/bench/tessary-decode-bench.exe
value() { sed -n "s/^$1 //p"; }
printf '%-28s %10s %14s %12s\n' picture "child ms" "in-process ms" "child cost"
declare -A KEY=([good_320x480.bmp]=bmp [good_1600x1200.tif]=tiff [good_256.ico]=ico)
for picture in good_320x480.bmp good_1600x1200.tif good_256.ico; do
  out=$(wine "$BENCH" "$picture" --runs "$RUNS" | tr -d '\r')
  tessary_figure "decode_apart.${KEY[$picture]}.child_cost" ms - \
    "$picture: decoded to 320x480 through the decoder process less in the bench's own (the medians of $RUNS runs)" \
    "$(value child_cost_ms <<<"$out")"
  printf '%-28s %10s %14s %12s\n' "$picture" "$(value child_ms <<<"$out")" "$(value in_process_ms <<<"$out")" \
    "$(value child_cost_ms <<<"$out")"
done
echo
printf '%-28s %12s %10s  %s\n' picture "refusal ms" "peak MB" message
for picture in hostile_*; do
  out=$(wine "$BENCH" "$picture" --runs 1 | tr -d '\r')
  peak=$(value peak_working_set_bytes <<<"$out")
  name=${picture#hostile_}
  tessary_figure "decode_apart.hostile.${name%.*}.peak" MB - "$picture refused: the bench process's peak working set" \
    "$(awk -v b="${peak:-0}" 'BEGIN { print b / 1048576 }')"
  tessary_figure "decode_apart.hostile.${name%.*}.refusal" ms - "$picture refused: the time to its refusal" \
    "$(value refusal_ms <<<"$out")"
  printf '%-28s %12s %10s  %s\n' "$picture" "$(value refusal_ms <<<"$out")" "$((${peak:-0} / 1048576))" \
    "$(value refused <<<"$out" | sed 's/.*" //' | cut -c1-70)"
done
