#!/usr/bin/env bash
# Benchmark of tessary-batch --list: the batch tool's own peak memory and wall time for lists of 250,000,
# 500,000 and 1,000,000 names, and for a 64 MB list of blank lines around one picture. Checks:
#   - every list runs under 100 MB (the blank one: two pictures made) in the batch tool's own process (its peak resident memory);
#   - time grows linearly: the 1,000,000-name list takes at most 4.4 x the 250,000-name one (4 x, with 10% for
#     the spread of a shared machine).
# The names are distinct and of a kind the tool does not read (.xyz), so each is a failed line of its own
# without a decoder process: what is measured is the list, the run's numbering and its report, not decoding.
# Each list is read twice (a first pass counts its names for the "[n/count]" lines). Wine's start-up (tessary-batch's
# whole run for a 32 x 48 picture) is given apart. Not a test: figures depend on the machine.
# Usage: bash bench/list_bench.sh [ROUNDS] (3 by default; the median and spread are reported)
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"

ROUNDS=${1:-3}
WORK=${TESSARY_BENCH_WORK:-$TESSARY_BUILD/list-bench}
CORES=${TESSARY_BENCH_CORES:-0-3}

tessary_bench_start tessary-batch
mkdir -p "$WORK"
cd "$WORK"
win_work=$(winepath -w "$WORK")

for n in 250000 500000 1000000; do
  [ -f "names-$n.txt" ] || python3 -c "
import sys
n = int(sys.argv[1])
with open('names-$n.txt', 'w', newline='') as f:
    for i in range(n):
        f.write('D:\\\\照片\\\\2026\\\\IMG_%07d.xyz\r\n' % i)
" "$n"
done
if [ ! -f blank.txt ]; then
  python3 - <<'PY'
import struct, zlib
limit = 64 << 20
first, last = b'tiny.bmp\r\n', b'tiny2.bmp\r\n'
with open('blank.txt', 'wb') as f:
    f.write(first)
    f.write(b'\r\n' * ((limit - len(first) - len(last)) // 2))
    f.write(last)
PY
  python3 - <<'PY'
import struct
w, h = 2, 3
row = b'\x10\x20\x30' * w + b'\x00' * ((4 - 3 * w % 4) % 4)
pixels = row * h
header = b'BM' + struct.pack('<IHHI', 54 + len(pixels), 0, 0, 54)
info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
open('tiny.bmp', 'wb').write(header + info + pixels)
open('tiny2.bmp', 'wb').write(header + info + pixels)
PY
fi

# Wall time in seconds and peak resident memory in KB of one command.
measure() {
  /usr/bin/time -f '%e %M' -o measure.txt taskset -c "$CORES" "$@" >out.txt 2>&1 || true
  tail -n 1 measure.txt
}

start_s=()
for round in $(seq 1 "$ROUNDS"); do
  start_s+=("$(tessary_wine_start taskset -c "$CORES")")
done
export TESSARY_FIGURE_CORES=$CORES
tessary_figure list.wine_start s - "Wine's start: tessary-batch's whole run for a 32x48 picture" "${start_s[@]}"

declare -A seconds memory
for name in names-250000 names-500000 names-1000000 blank; do
  s=() m=()
  for round in $(seq 1 "$ROUNDS"); do
    rm -rf sets
    read -r t k < <(measure wine "$TESSARY_BUILD/tessary-batch.exe" --utf8 --no-badges --out "$win_work\\sets" \
      --list "$win_work\\$name.txt")
    s+=("$t")
    m+=("$k")
  done
  tail -n 1 out.txt | tr -d '\r' >"summary-$name.txt"
  tessary_figure "list.$name" s - "tessary-batch --list $name.txt, the whole run" "${s[@]}"
  tessary_figure "list.$name.peak" MB - "tessary-batch --list $name.txt: its own peak resident memory" \
    $(printf '%s\n' "${m[@]}" | awk '{print $1 / 1024}')
  seconds[$name]=$(printf '%s\n' "${s[@]}" | tessary_median)
  memory[$name]=$(printf '%s\n' "${m[@]}" | tessary_median)
  printf '%-16s %8.2fs (%s)  peak %6.1f MB (%s MB)  %s\n' "$name" "${seconds[$name]}" "$(tessary_spread "${s[@]}")" \
    "$(echo "scale=1; ${memory[$name]} / 1024" | bc)" \
    "$(tessary_spread "$(printf '%s\n' "${m[@]}" | awk '{print $1 / 1024}')")" "$(cat "summary-$name.txt")"
done
printf 'Wine start-up (tessary-batch for a 32x48 picture): %.2fs (%s)\n' "$(printf '%s\n' "${start_s[@]}" | tessary_median)" \
  "$(tessary_spread "${start_s[@]}")"

verdict() { if [ "$1" = 1 ]; then echo "met"; else echo "NOT met"; fi; }
most=0
for name in "${!memory[@]}"; do [ "${memory[$name]%.*}" -gt "$most" ] && most=${memory[$name]%.*}; done
printf 'target: every list under 100 MB in tessary-batch: at most %.1f MB, %s\n' "$(echo "scale=1; $most / 1024" | bc)" \
  "$(verdict "$(echo "$most < 102400" | bc)")"
ratio=$(echo "scale=2; ${seconds[names-1000000]} / ${seconds[names-250000]}" | bc)
tessary_figure list.linear x "250,000 names" "1,000,000 names / 250,000 names, the medians" "$ratio"
printf 'target: linear time: 1,000,000 names / 250,000 names = %sx (<= 4.4), %s\n' "$ratio" \
  "$(verdict "$(echo "$ratio <= 4.4" | bc)")"
