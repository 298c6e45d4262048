#!/usr/bin/env bash
# Benchmark of the JPEG XL reader through tessary-batch (one set per picture, decoder process included: the whole
# run) against Debian's djxl decoding the same file to a PPM file, in the same rounds and on the same processors
# (taskset, TESSARY_BENCH_CPUS, 0-3 by default; both see the machine's processor count and start that many
# threads, libjxl's default):
#   a 12-megapixel photo (4000 x 3000), lossy as cjxl makes it by default (distance 1, effort 7);
#   the same photo lossless (effort 2, as a camera app saves quickly);
#   the lossy photo with its colours declared Display P3, converted to sRGB by the program (djxl converts nothing).
# Wine's own start (tessary-batch's whole run for a 32 x 48 picture) is timed apart in every round and reported beside, and once per picture
# the decoder process's peak memory (its VmHWM, Wine's own part included) is read while it runs, with that of a
# 64 x 48 JXL beside it.
# Not a test: times depend on the machine. Usage: bash bench/jxl_bench.sh [ROUNDS]   (default 5)
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"

ROUNDS=${1:-5}
CPUS=${TESSARY_BENCH_CPUS:-0-3}
WORK=${TESSARY_BENCH_WORK:-$TESSARY_BUILD/jxl-bench}

tessary_bench_start tessary-batch

IM=$(command -v convert-im6.q16)
mkdir -p "$WORK"
cd "$WORK"
if [ ! -f photo-p3.jxl ]; then
  log "making the 12-megapixel pictures"
  "$IM" -size 4000x3000 plasma:fractal -seed 7 -attenuate 0.3 +noise Gaussian photo.ppm
  cjxl photo.ppm photo.jxl -d 1 >/dev/null 2>&1
  cjxl photo.ppm photo-lossless.jxl -d 0 -e 2 >/dev/null 2>&1
  cjxl photo.ppm photo-p3.jxl -d 1 -x color_space=RGB_D65_DCI_Rel_SRG >/dev/null 2>&1
  rm -f photo.ppm
fi

median() { printf '%s\n' "$@" | tessary_median; }

# The decoder process's peak resident memory in MB while tessary-batch makes the set of picture $1.
decoder_peak() {
  rm -rf out
  wine "$BATCH" --no-badges --out "$(winepath -w "$WORK/out")" "$1" >/dev/null 2>&1 &
  local pid=$! peak=0 kb p
  while kill -0 "$pid" 2>/dev/null; do
    for p in $(pgrep -f -- '--tessary-decoder-child' || true); do
      kb=$(sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\).*/\1/p' "/proc/$p/status" 2>/dev/null || true)
      [ -n "$kb" ] && [ "$kb" -gt "$peak" ] && peak=$kb
    done
    sleep 0.005
  done
  wait "$pid" || true
  echo $((peak / 1024))
}
on_cpus() { taskset -c "$CPUS" "$@"; }

BATCH=$TESSARY_BUILD/tessary-batch.exe
[ -f small.jxl ] || { "$IM" -size 64x48 gradient:red-blue small.png && cjxl small.png small.jxl -d 1 >/dev/null 2>&1; }
export TESSARY_FIGURE_CORES=$CPUS
declare -A KEY=([photo.jxl]=lossy [photo-lossless.jxl]=lossless [photo-p3.jxl]=p3 [small.jxl]=small)
printf '%-20s %18s %18s %16s %16s\n' picture "tessary-batch s" "djxl s" "ratio" "Wine's start s"
for picture in photo.jxl photo-lossless.jxl photo-p3.jxl; do
  on_cpus wine "$BATCH" --no-badges --out "$(winepath -w "$WORK/out")" "$picture" >/dev/null 2>&1 || true  # untimed
  ours=() theirs=() ratios=() starts=()
  for round in $(seq 1 "$ROUNDS"); do
    rm -rf out
    t=$(tessary_seconds on_cpus wine "$BATCH" --no-badges --out "$(winepath -w "$WORK/out")" "$picture")
    [ -f "out/$picture/bottom8.jpg" ] || { log "tessary-batch made nothing of $picture"; exit 1; }
    rm -f reference.ppm
    d=$(tessary_seconds on_cpus djxl "$picture" reference.ppm)
    [ -s reference.ppm ] || { log "djxl made nothing of $picture"; exit 1; }
    s=$(tessary_wine_start on_cpus)
    ours+=("$t")
    theirs+=("$d")
    starts+=("$s")
    ratios+=("$(awk -v a="$t" -v b="$d" 'BEGIN { print a / b }')")
  done
  printf '%-20s %6.2f (%s) %6.2f (%s) %5.2f (%s) %5.2f (%s)\n' "$picture" \
    "$(median "${ours[@]}")" "$(tessary_spread "${ours[@]}")" \
    "$(median "${theirs[@]}")" "$(tessary_spread "${theirs[@]}")" \
    "$(median "${ratios[@]}")" "$(tessary_spread "${ratios[@]}")" \
    "$(median "${starts[@]}")" "$(tessary_spread "${starts[@]}")"
  key=jxl.${KEY[$picture]}
  tessary_figure "$key.batch" s - "$picture: tessary-batch, the whole run" "${ours[@]}"
  tessary_figure "$key.djxl" s - "$picture: djxl to PPM" "${theirs[@]}"
  tessary_figure "$key.ratio" x djxl "$picture: tessary-batch / djxl, the whole run" "${ratios[@]}"
  tessary_figure "$key.wine_start" s - "Wine's start in the same rounds: tessary-batch for a 32x48 picture" "${starts[@]}"
done
printf '\n%-20s %s\n' picture "decoder process's peak memory (MB)"
for picture in small.jxl photo.jxl photo-lossless.jxl photo-p3.jxl; do
  peak=$(decoder_peak "$picture")
  printf '%-20s %s\n' "$picture" "$peak"
  tessary_figure "jxl.${KEY[$picture]}.decoder_peak" MB - "$picture: the decoder process's peak (VmHWM), one run" "$peak"
done
