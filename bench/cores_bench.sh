#!/usr/bin/env bash
# tessary-batch on every core it is given, against the reference tools on the same cores, in the same rounds:
#   - 40 JPEGs of 4000x3000 (batch_bench.sh's pictures) made into wall sets, against djpeg decoding them N at a
#     time (N the cores), the whole run (Wine's start included); target at most 1.3x;
#   - the nine-grid at x3 against the wall at x1 of one 6000x4000 JPEG, each net of Wine's start; target at
#     most 1.3x;
#   - a 12 MP lossy WebP (formats_bench.sh's photo-lossy.webp) made into a wall set, against dwebp, the whole
#     run; target at most 1.2x;
#   - the tool's own process at its peak (VmHWM) over the 40 pictures, with the workers it takes on those cores
#     and with --jobs 32, and over 8 nine-grids at x3 with its own choice, 1, 4 and 32 jobs; target under 100 MB.
# Wine's start is given apart: the tool's whole run for a 32x48 picture, timed in the same rounds.
# Each core count runs as a script of its own under taskset, Wine's server started on those cores too (in a Wine
# prefix of its own, build/wineprefix-pinned).
# Not a test: times depend on the machine.
#   bash bench/cores_bench.sh [ROUNDS] [CORES...]      (default 5 rounds, on 2 and on 4 cores)
# TESSARY_BENCH_BEFORE=EXE adds another build of tessary-batch.exe (copied aside) to the 40 pictures' and the
# nine-grid's rounds.
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"

ROUNDS=${1:-5}
shift $(( $# > 0 ? 1 : 0 ))
WORK=${TESSARY_BENCH_WORK:-$TESSARY_BUILD/cores-bench}

if [ -z "${TESSARY_BENCH_PINNED:-}" ]; then
  CORES=("$@")
  [ ${#CORES[@]} -gt 0 ] || CORES=(2 4)
  tessary_install
  [ -n "${TESSARY_BENCH_RUN:-}" ] || tessary_build tessary-batch >/dev/null
  [ -n "${TESSARY_FIGURES:-}" ] || rm -f "$TESSARY_BUILD/bench/figures-cores_bench.tsv"
  # The pictures, made once: 40 of 4000x3000 as batch_bench.sh makes them, one 6000x4000, one 32x48 and the
  # 12 MP WebP.
  IM=$(command -v convert-im6.q16)
  mkdir -p "$WORK/pictures"
  cd "$WORK"
  if [ "$(ls pictures/*.jpg 2>/dev/null | wc -l)" -ne 40 ]; then
    log "making 40 pictures of 4000x3000"
    rm -f pictures/*.jpg
    "$IM" -size 4000x3000 gradient:'#d08040-#2050c0' -seed 7 -attenuate 0.6 +noise Gaussian base.ppm
    for i in $(seq 1 40); do
      "$IM" base.ppm -roll "+$((i * 97))+$((i * 61))" ppm:- | cjpeg -quality 90 -optimize >"pictures/IMG_$(printf %04d "$i").jpg"
    done
    rm -f base.ppm
  fi
  if [ ! -s photo-lossy.webp ]; then
    log "making the 6000x4000 JPEG, the 32x48 one and the 12 MP WebP"
    "$IM" -seed 7 -size 6000x4000 plasma:fractal -attenuate 0.4 +noise Gaussian -quality 90 -sampling-factor 2x2 large.jpg
    "$IM" -size 32x48 gradient:'#d08040-#2050c0' small.jpg
    "$IM" -size 4000x3000 plasma:fractal -seed 7 -attenuate 0.3 +noise Gaussian photo.ppm
    cwebp -quiet -q 90 photo.ppm -o photo-lossy.webp
    rm -f photo.ppm
  fi
  cd - >/dev/null
  for cores in "${CORES[@]}"; do
    TESSARY_BENCH_PINNED=$cores taskset -c "0-$((cores - 1))" bash "$0" "$ROUNDS"
  done
  exit 0
fi

# On TESSARY_BENCH_PINNED cores, in a Wine prefix of this bench's own: its server is ended and started again on
# these cores, which another script's programs in the usual prefix would not survive.
N=$TESSARY_BENCH_PINNED
tessary_locale
trap tessary_cleanup EXIT
export WINEPREFIX=$TESSARY_BUILD/wineprefix-pinned
wineserver -k >/dev/null 2>&1 || true  # started again on these cores
tessary_wine
tessary_wine_hold
cd "$WORK"
EXE=$TESSARY_BUILD/tessary-batch.exe
BEFORE=${TESSARY_BENCH_BEFORE:-}
pictures=(pictures/*.jpg)
win_pictures=()
for p in "${pictures[@]}"; do win_pictures+=("$(winepath -w "$WORK/$p")"); done
win_out=$(winepath -w "$WORK/out")
win_large=$(winepath -w "$WORK/large.jpg")
win_small=$(winepath -w "$WORK/small.jpg")
win_webp=$(winepath -w "$WORK/photo-lossy.webp")

batch() { wine "$EXE" --no-badges --out "$win_out" "$@"; }
djpeg_n() { printf '%s\n' "${pictures[@]}" | xargs -P "$N" -n 1 djpeg -outfile /dev/null; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }
net_ratio() { awk -v a="$1" -v b="$2" -v s="$3" 'BEGIN { print (a - s) / (b - s) }'; }
figure() { printf '%.3f (%s)' "$(printf '%s\n' "$@" | tessary_median)" "$(printf '%s\n' "$@" | sort -n | awk 'NR==1 {lo=$1} {hi=$1} END {printf "%.3f-%.3f", lo, hi}')"; }

decoder_line="$(winepath -w "$EXE") --tessary-decoder-child"
own_line="$EXE --no-badges"  # as Wine shows the program it started
before_line="$BEFORE --no-badges"
# The most resident memory (MB) the tool's own process held (its VmHWM, read every 20 ms, the last reading),
# and the most decoder processes seen at once. Both found by their command lines, which name this build's
# program.
own_peak() {
  "$@" >/dev/null 2>&1 &
  local run=$! hwm=0 most=0 now pid
  while kill -0 "$run" 2>/dev/null; do
    for pid in $(ps -eo pid=,args= | OWN="$own_line" awk 'index($0, ENVIRON["OWN"]) {print $1}'); do
      now=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
      [ -n "$now" ] && [ "$now" -gt "$hwm" ] && hwm=$now
    done
    now=$(ps -eo args= | DECODER="$decoder_line" awk 'index($0, ENVIRON["DECODER"]) {n++} END {print n + 0}')
    [ "$now" -gt "$most" ] && most=$now
    sleep 0.02
  done
  wait "$run" || true
  echo "$(awk -v k="$hwm" 'BEGIN {printf "%.1f", k / 1024}') $most"
}

for _ in 1 2; do  # untimed
  rm -rf out; batch "${win_pictures[@]}" >/dev/null 2>&1 || true
  batch "$win_small" "$win_large" "$win_webp" >/dev/null 2>&1 || true
  batch --layout nine --scale 3 "$win_large" >/dev/null 2>&1 || true
done

start=() many=() djpeg=() many_ratio=() before=() before_ratio=()
wall=() nine=() nine_ratio=() nine_before=() nine_before_ratio=() webp=() dwebp=() webp_ratio=() webp_net_ratio=()
for round in $(seq 1 "$ROUNDS"); do
  log "$N cores: round $round of $ROUNDS"
  s=$(tessary_seconds batch "$win_small"); start+=("$s")
  d=$(tessary_seconds djpeg_n); djpeg+=("$d")
  rm -rf out; m=$(tessary_seconds batch "${win_pictures[@]}"); many+=("$m"); many_ratio+=("$(ratio "$m" "$d")")
  if [ -n "$BEFORE" ]; then
    rm -rf out; b=$(tessary_seconds wine "$BEFORE" --no-badges --out "$win_out" "${win_pictures[@]}")
    before+=("$b") before_ratio+=("$(ratio "$b" "$d")")
  fi
  rm -rf out; w=$(tessary_seconds batch "$win_large"); wall+=("$w")
  rm -rf out; g=$(tessary_seconds batch --layout nine --scale 3 "$win_large"); nine+=("$g")
  nine_ratio+=("$(net_ratio "$g" "$w" "$s")")
  if [ -n "$BEFORE" ]; then
    rm -rf out; b=$(tessary_seconds wine "$BEFORE" --no-badges --out "$win_out" --layout nine --scale 3 "$win_large")
    nine_before+=("$b") nine_before_ratio+=("$(net_ratio "$b" "$w" "$s")")
  fi
  r=$(tessary_seconds dwebp -quiet photo-lossy.webp -ppm -o /dev/null); dwebp+=("$r")
  rm -rf out; e=$(tessary_seconds batch "$win_webp"); webp+=("$e")
  webp_ratio+=("$(ratio "$e" "$r")") webp_net_ratio+=("$(awk -v a="$e" -v s="$s" -v r="$r" 'BEGIN { print (a - s) / r }')")
done
rm -rf out; own=$(own_peak batch "${win_pictures[@]}")
rm -rf out; own32=$(own_peak batch --jobs 32 "${win_pictures[@]}")
rm -rf out; own_nine=$(own_peak batch --layout nine --scale 3 "${win_pictures[@]:0:8}")
own_nine_jobs=()
for jobs in 1 4 32; do
  rm -rf out; own_nine_jobs+=("$(own_peak batch --jobs "$jobs" --layout nine --scale 3 "${win_pictures[@]:0:8}")")
done
if [ -n "$BEFORE" ]; then
  rm -rf out
  own_nine_before=$(own_line="$before_line" own_peak wine "$BEFORE" --no-badges --out "$win_out" --layout nine --scale 3 \
    "${win_pictures[@]:0:8}")
fi
made=$(rm -rf out; batch "${win_pictures[@]}" >/dev/null 2>&1; find out -name top.jpg | wc -l)

verdict() { awk -v v="$(printf '%s\n' "${@:2}" | tessary_median)" -v t="$1" 'BEGIN { print (v <= t ? "met" : "NOT met") }'; }
echo
echo "On $N cores (taskset -c 0-$((N - 1))), $(nproc --all) on the machine, load $(cut -d' ' -f1-3 /proc/loadavg); median (range) of $ROUNDS rounds, seconds"
printf '  Wine start (a 32x48 picture, the whole run)     %s\n' "$(figure "${start[@]}")"
printf '  40 JPEGs 4000x3000: djpeg %s at a time            %s\n' "$N" "$(figure "${djpeg[@]}")"
printf '  40 JPEGs 4000x3000: tessary-batch (%s sets)       %s  ratio %s  (at most 1.3x: %s)\n' "$made" \
  "$(figure "${many[@]}")" "$(figure "${many_ratio[@]}")" "$(verdict 1.3 "${many_ratio[@]}")"
[ -n "$BEFORE" ] && printf '  40 JPEGs 4000x3000: before                      %s  ratio %s\n' "$(figure "${before[@]}")" \
  "$(figure "${before_ratio[@]}")"
printf '  6000x4000: wall x1                              %s\n' "$(figure "${wall[@]}")"
printf '  6000x4000: nine-grid x3                         %s  net of Wine'"'"'s start: %s x the wall x1  (at most 1.3x: %s)\n' \
  "$(figure "${nine[@]}")" "$(figure "${nine_ratio[@]}")" "$(verdict 1.3 "${nine_ratio[@]}")"
printf '  12 MP WebP: dwebp                               %s\n' "$(figure "${dwebp[@]}")"
printf '  12 MP WebP: tessary-batch                       %s  ratio %s  (at most 1.2x: %s); net of Wine'"'"'s start %s\n' \
  "$(figure "${webp[@]}")" "$(figure "${webp_ratio[@]}")" "$(verdict 1.2 "${webp_ratio[@]}")" "$(figure "${webp_net_ratio[@]}")"
printf '  own process peak, 40 pictures: %s MB with its own choice of workers (%s decoder processes at most), %s MB with --jobs 32 (%s)\n' \
  "${own% *}" "${own#* }" "${own32% *}" "${own32#* }"
[ -n "$BEFORE" ] && printf '  6000x4000: nine-grid x3, before                 %s  net of Wine'"'"'s start: %s x the wall x1\n' \
  "$(figure "${nine_before[@]}")" "$(figure "${nine_before_ratio[@]}")"
printf '  own process peak, 8 nine-grids x3: %s MB (%s decoder processes at most); --jobs 1: %s MB (%s); --jobs 4: %s MB (%s); --jobs 32: %s MB (%s)  (under 100 MB: %s)\n' \
  "${own_nine% *}" "${own_nine#* }" "${own_nine_jobs[0]% *}" "${own_nine_jobs[0]#* }" "${own_nine_jobs[1]% *}" \
  "${own_nine_jobs[1]#* }" "${own_nine_jobs[2]% *}" "${own_nine_jobs[2]#* }" \
  "$(printf '%s\n' "${own% *}" "${own32% *}" "${own_nine% *}" "${own_nine_jobs[@]% *}" | awk '$1 >= 100 {bad = 1} END { print (bad ? "NOT met" : "met") }')"
[ -n "$BEFORE" ] && printf '  own process peak, 8 nine-grids x3, before: %s MB (%s decoder processes at most)\n' "${own_nine_before% *}" \
  "${own_nine_before#* }"
c=cores.c$N
tessary_figure "$c.wine_start" s - "$N cores: Wine's start, tessary-batch's whole run for a 32x48 picture" "${start[@]}"
tessary_figure "$c.jpeg40.djpeg" s - "$N cores: djpeg decoding the 40 JPEGs of 4000x3000 $N at a time" "${djpeg[@]}"
tessary_figure "$c.jpeg40.batch" s - "$N cores: tessary-batch on the 40 JPEGs, the whole run" "${many[@]}"
tessary_figure "$c.jpeg40.ratio" x "djpeg $N at a time" "$N cores: tessary-batch on the 40 JPEGs / djpeg $N at a time" "${many_ratio[@]}"
if [ -n "$BEFORE" ]; then
  tessary_figure "$c.jpeg40.before_ratio" x "djpeg $N at a time" "$N cores: TESSARY_BENCH_BEFORE's build on the 40 JPEGs / djpeg" "${before_ratio[@]}"
fi
tessary_figure "$c.wall_x1" s - "$N cores: the wall x1 of a 6000x4000 JPEG, the whole run" "${wall[@]}"
tessary_figure "$c.nine_x3" s - "$N cores: the nine-grid x3 of a 6000x4000 JPEG, the whole run" "${nine[@]}"
tessary_figure "$c.nine_x3.net_ratio" x "the wall x1" "$N cores: the nine-grid x3 / the wall x1, both net of Wine's start" "${nine_ratio[@]}"
tessary_figure "$c.webp.dwebp" s - "$N cores: dwebp decoding a 12 MP lossy WebP" "${dwebp[@]}"
tessary_figure "$c.webp.batch" s - "$N cores: tessary-batch on the 12 MP WebP, the whole run" "${webp[@]}"
tessary_figure "$c.webp.ratio" x dwebp "$N cores: tessary-batch on the 12 MP WebP / dwebp, the whole run" "${webp_ratio[@]}"
tessary_figure "$c.webp.net_ratio" x dwebp "$N cores: the same net of Wine's start" "${webp_net_ratio[@]}"
tessary_figure "$c.own_peak.jpeg40" MB - "$N cores: the tool's own process at its peak, 40 pictures" "${own% *}"
tessary_figure "$c.own_peak.jpeg40.decoders" n - "$N cores: its decoder processes at most (one a worker)" "${own#* }"
tessary_figure "$c.own_peak.jobs32" MB - "$N cores: the same with --jobs 32" "${own32% *}"
tessary_figure "$c.own_peak.jobs32.decoders" n - "$N cores: its decoder processes at most with --jobs 32" "${own32#* }"
tessary_figure "$c.own_peak.nine8" MB - "$N cores: the tool's own process at its peak, 8 nine-grids x3" "${own_nine% *}"
tessary_figure "$c.own_peak.nine8.jobs1" MB - "$N cores: the same with --jobs 1" "${own_nine_jobs[0]% *}"
tessary_figure "$c.own_peak.nine8.jobs4" MB - "$N cores: the same with --jobs 4" "${own_nine_jobs[1]% *}"
tessary_figure "$c.own_peak.nine8.jobs32" MB - "$N cores: the same with --jobs 32" "${own_nine_jobs[2]% *}"
if [ -n "$BEFORE" ]; then
  tessary_figure "$c.nine_x3.before_net_ratio" x "the wall x1" "$N cores: TESSARY_BENCH_BEFORE's nine-grid x3 / the wall x1, net of Wine's start" "${nine_before_ratio[@]}"
  tessary_figure "$c.own_peak.nine8.before" MB - "$N cores: TESSARY_BENCH_BEFORE's own process at its peak, 8 nine-grids x3" "${own_nine_before% *}"
fi
true
