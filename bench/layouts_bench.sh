#!/usr/bin/env bash
# The set of a 6000x4000 JPEG at each definition and layout, in one run: the wall at scale 1 and 3 and the
# nine-grid at scale 3, in turn every round (tessary-layouts-bench.exe), with djpeg's plain decode of the same
# file beside it as the reference. Not part of CI.
#
#   bash bench/layouts_bench.sh [ROUNDS]      (default 9)
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
ROUNDS=${1:-9}
tessary_install
tessary_locale
tessary_build tessary-layouts-bench
tessary_display
tessary_wine
tessary_wine_hold
trap tessary_cleanup EXIT

PICTURES=$TESSARY_BUILD/bench/pictures
picture=$PICTURES/photo_6000x4000.jpg
mkdir -p "$PICTURES"
if [ ! -s "$picture" ]; then
  log "making $picture"
  convert-im6.q16 -seed 7 -size 6000x4000 plasma:fractal -attenuate 0.4 +noise Gaussian \
    -quality 90 -sampling-factor 2x2 "$picture"
fi

djpeg_ms=()
for _ in $(seq "$ROUNDS"); do
  start=$(date +%s%N)
  djpeg -bmp "$picture" > /dev/null
  djpeg_ms+=($(( ($(date +%s%N) - start) / 1000000 )))
done
log "djpeg full decode (reference): median $(printf "%s\n" "${djpeg_ms[@]}" | tessary_median) ms ($(printf '%s\n' "${djpeg_ms[@]}" | sort -n | head -1)-$(printf '%s\n' "${djpeg_ms[@]}" | sort -n | tail -1))"

wine "$TESSARY_BUILD/bench/tessary-layouts-bench.exe" "$(winepath -w "$picture")" "$ROUNDS"
