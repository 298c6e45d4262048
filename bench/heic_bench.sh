#!/usr/bin/env bash
# Benchmark of the HEIC reader through tessary-batch (one set per picture, decoder process included) against
# Debian's heif-convert decoding the same file, in the same rounds:
#   a 12-megapixel photo (4032 x 3024) laid out as phones save it, a grid of 8 x 6 tiles of 512 x 512, each an
#   HEVC picture of its own (tests/decode/heif_boxes.py puts it together from tiles heif-enc made);
#   the same photo as one HEVC picture, as heif-enc makes it;
#   the grid again with an nclx colr box of Display P3 (primaries 12, transfer 13), as iPhones' colours are
#   converted to sRGB (heif-convert converts nothing);
#   a 200-megapixel photo (16320 x 12240) as the largest phones save it, a grid of 32 x 24 tiles of 512 x 512: the
#   photo's 48 tiles again and again (each tile an item of its own, the items of one tile sharing its data), read
#   a row of tiles at a time.
# heif-convert writes a Y4M file: its decoding with no conversion to RGB and no compression (its PNG output spends
# some 35 s in zlib on this noisy photo, which says nothing about decoding).
# Not a test: times depend on the machine. Usage: bash bench/heic_bench.sh [ROUNDS]   (default 5)
# With TESSARY_BENCH_BEFORE naming another build's tessary-batch.exe (the code before a change, kept with its
# logo.bmp beside it), that one is timed too in every round, just before this build's, each against the same
# round's heif-convert. TESSARY_BENCH_PICTURES names the pictures to time (by default all four; a build before
# grids were read in tiles refuses the 200-megapixel one). TESSARY_BENCH_CORES names the processors every program
# runs on (taskset -c; by default all); run the whole script under the same taskset to keep Wine's server on them
# too. Wine's start (tessary-batch --help) is timed apart on the same processors.
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"

ROUNDS=${1:-5}
WORK=${TESSARY_BENCH_WORK:-$TESSARY_BUILD/heic-bench}

tessary_bench_start tessary-batch

IM=$(command -v convert-im6.q16)
mkdir -p "$WORK/tiles"
cd "$WORK"
if [ ! -f photo-grid-p3.heic ] || [ ! -f photo-grid-200mp.heic ]; then
  log "making the 12-megapixel pictures"
  "$IM" -size 4096x3072 plasma:fractal -seed 7 -attenuate 0.3 +noise Gaussian photo-4096.png
  "$IM" photo-4096.png -crop 4032x3024+0+0 +repage photo.png
  heif-enc -q 85 photo.png -o photo-single.heic >/dev/null
  "$IM" photo-4096.png -crop 512x512 +repage tiles/tile-%02d.png
  for tile in tiles/tile-*.png; do heif-enc -q 85 "$tile" -o "${tile%.png}.heic" >/dev/null; done
  PYTHONPATH="$TESSARY_ROOT/tests/decode" /usr/bin/python3 - <<'PY'
import glob
import struct
from heif_boxes import HeifFile, box, grid_file, single_item
heif = HeifFile()
tiles = []
for path in sorted(glob.glob("tiles/tile-*.heic")):
    item = single_item(path)
    tiles.append(heif.add(b"hvc1", item["data"], item["props"]))
grid_file(tiles, 6, 8, 4032, 3024, heif).write("photo-grid.heic")
heif.items[heif.primary]["props"].append(box(b"colr", b"nclx" + struct.pack(">HHHB", 12, 13, 6, 0x80)))
heif.write("photo-grid-p3.heic")
large = HeifFile()
items = [single_item(path) for path in sorted(glob.glob("tiles/tile-*.heic"))]
placed = [large.add(b"hvc1", items[(r * 32 + c) % 48]["data"], items[(r * 32 + c) % 48]["props"])
          for r in range(24) for c in range(32)]
grid_file(placed, 24, 32, 16320, 12240, large).write("photo-grid-200mp.heic")
PY
  rm -f photo-4096.png tiles/*.png
fi

median() { printf '%s\n' "$@" | tessary_median; }
CORES=${TESSARY_BENCH_CORES:-0-$(($(nproc --all) - 1))}
run() { taskset -c "$CORES" "$@"; }

PROGRAMS=("$TESSARY_BUILD/tessary-batch.exe")
LABELS=("tessary-batch")
if [ -n "${TESSARY_BENCH_BEFORE:-}" ]; then
  PROGRAMS=("$TESSARY_BENCH_BEFORE" "${PROGRAMS[@]}")
  LABELS=("before" "after")
fi
declare -A KEY=([photo-grid.heic]=grid [photo-single.heic]=single [photo-grid-p3.heic]=grid-p3
  [photo-grid-200mp.heic]=grid-200mp)
starts=()  # Wine's start (tessary_wine_start), once a round of every picture
printf '%-18s %-14s %18s %18s %16s\n' picture program "seconds" "heif-convert s" "ratio"
for picture in ${TESSARY_BENCH_PICTURES:-photo-grid.heic photo-single.heic photo-grid-p3.heic photo-grid-200mp.heic}; do
  for program in "${PROGRAMS[@]}"; do  # untimed
    run wine "$program" --no-badges --out "$(winepath -w "$WORK/out")" "$picture" >/dev/null 2>&1 || true
  done
  y4m=()
  declare -A ours=() ratio=()
  for round in $(seq 1 "$ROUNDS"); do
    starts+=("$(tessary_wine_start)")
    times=()
    for i in "${!PROGRAMS[@]}"; do
      rm -rf out
      times+=("$(tessary_seconds run wine "${PROGRAMS[$i]}" --no-badges --out "$(winepath -w "$WORK/out")" "$picture")")
      [ -f "out/$picture/bottom8.jpg" ] || { log "${LABELS[$i]} made nothing of $picture"; exit 1; }
    done
    rm -f reference.*
    y=$(tessary_seconds run heif-convert "$picture" reference.y4m)
    y4m+=("$y")
    for i in "${!PROGRAMS[@]}"; do
      ours[$i]+=" ${times[$i]}"
      ratio[$i]+=" $(awk -v a="${times[$i]}" -v b="$y" 'BEGIN { print a / b }')"
    done
  done
  for i in "${!PROGRAMS[@]}"; do
    # shellcheck disable=SC2086
    printf '%-18s %-14s %6.2f (%s) %6.2f (%s) %5.2f (%s)\n' "$picture" "${LABELS[$i]}" \
      "$(median ${ours[$i]})" "$(tessary_spread ${ours[$i]})" "$(median "${y4m[@]}")" "$(tessary_spread "${y4m[@]}")" \
      "$(median ${ratio[$i]})" "$(tessary_spread ${ratio[$i]})"
  done
  key=heic.${KEY[$picture]}
  # shellcheck disable=SC2086
  for i in "${!PROGRAMS[@]}"; do
    if [ "${LABELS[$i]}" = before ]; then
      tessary_figure "$key.before_ratio" x heif-convert "$picture: TESSARY_BENCH_BEFORE's build / heif-convert" ${ratio[$i]}
    else
      tessary_figure "$key.batch" s - "$picture: tessary-batch, the whole run" ${ours[$i]}
      tessary_figure "$key.ratio" x heif-convert "$picture: tessary-batch / heif-convert to Y4M, the whole run" ${ratio[$i]}
    fi
  done
  tessary_figure "$key.heif_convert" s - "$picture: heif-convert to Y4M" "${y4m[@]}"
  unset ours ratio
done
tessary_figure heic.wine_start s - "Wine's start: tessary-batch's whole run for a 32x48 picture" "${starts[@]}"
