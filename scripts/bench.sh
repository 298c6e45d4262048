#!/usr/bin/env bash
# Every benchmark of bench/ in one run, so that every figure the docs cite comes from one run on one machine.
#
#   bash scripts/bench.sh [--quick] [--cite] [BENCH...]
#
# BENCH names the benches to run (the first column below; all of them by default). --quick takes each bench's
# quick rounds (a check that the run works end to end; its spreads are not worth citing); ROUNDS=N takes N rounds
# for every bench. --cite writes the run's figures into the docs' citations afterwards (scripts/cite_figures.py:
# each "VALUE (LOWEST-HIGHEST) `fig:ID`" of README.md and docs/*.md, and the line that says where the figures of
# docs/performance.md come from). The whole run is pinned to the processors TESSARY_BENCH_CORES names (taskset, 0-3 by default),
# Wine's server included when this run starts it, so each program and the reference tool it is timed against in
# the same round share the same processors (bench/cores_bench.sh pins itself to 2 and to 4 of them, with a Wine
# server of its own on those).
#
# The programs are built once, each bench makes its pictures once (kept under build/ for the next run), and one
# Wine prefix is held open through the run (tessary_wine_hold). Each bench writes its figures as tab-separated
# lines (tessary_figure in scripts/lib.sh) to build/bench/figures-BENCH.tsv and its output to
# build/bench/log-BENCH.txt; at the end build/bench/figures.tsv holds every figure of the run and
# build/bench/figures.md every figure with its machine: the processors, the load average before and after each
# bench, the rounds, and the figures the docs cite that the run did not make. The docs cite a figure by its id
# (`fig:ID`); tests/build_checks/figure_ids_check.py checks that each cited id is one these benches make.
# The crash and fuzz scripts (bench/save_kill.sh, bench/fuzz.sh, bench/asan_readers.sh) are tests, not figures,
# and are run on their own.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

# NAME, its script, its rounds, its quick rounds, then its arguments (ROUNDS stands for the rounds).
BENCHES=(
  "road         bench/road_bench.sh          5  2  ROUNDS"
  "cores        bench/cores_bench.sh         5  2  ROUNDS 2 4"
  "formats      bench/formats_bench.sh       5  2  ROUNDS"
  "heic         bench/heic_bench.sh          5  2  ROUNDS"
  "avif         bench/avif_bench.sh          5  2  ROUNDS"
  "jxl          bench/jxl_bench.sh           5  2  ROUNDS"
  "layouts      bench/layouts_bench.sh       9  3  ROUNDS"
  "batch        bench/batch_bench.sh         3  2  40 ROUNDS"
  "list         bench/list_bench.sh          2  1  ROUNDS"
  "subject      bench/subject_bench.sh       5  2  ROUNDS"
  "service      bench/service_bench.sh       3  2  ROUNDS"
  "decode_apart bench/decode_apart_bench.sh  5  2  ROUNDS"
  "paste        bench/paste_bench.sh         3  1  ROUNDS"
)

usage() {
  echo "usage: bash scripts/bench.sh [--quick] [--cite] [BENCH...]   (ROUNDS=N for N rounds; benches:" \
    "$(for b in "${BENCHES[@]}"; do printf '%s ' "${b%% *}"; done | sed 's/ $//'))" >&2
  exit 2
}
QUICK=""
CITE=""
SELECTED=()
for arg in "$@"; do
  case $arg in
    --quick) QUICK=1 ;;
    --cite) CITE=1 ;;
    -h|--help) usage ;;
    -*) usage ;;
    *)
      found=""
      for b in "${BENCHES[@]}"; do [ "${b%% *}" = "$arg" ] && found=1; done
      [ -n "$found" ] || { echo "no bench named \"$arg\"" >&2; usage; }
      SELECTED+=("$arg")
      ;;
  esac
done
if [ ${#SELECTED[@]} -eq 0 ]; then
  for b in "${BENCHES[@]}"; do SELECTED+=("${b%% *}"); done
fi

CORES=${TESSARY_BENCH_CORES:-0-3}
if [ -z "${TESSARY_BENCH_PINNED_RUN:-}" ]; then
  TESSARY_BENCH_PINNED_RUN=1 exec taskset -c "$CORES" bash "$0" "$@"
fi

OUT=$TESSARY_BUILD/bench
mkdir -p "$OUT"
run_start=$(date +%s)
load_start=$(cut -d' ' -f1-3 /proc/loadavg)

TESSARY_PACKAGES+=(time bc)
tessary_install
tessary_locale
log "building the programs and the benches' programs"
tessary_build Tessary tessary-batch tessary-bench tessary-decode-bench tessary-layouts-bench tessary-subject-bench \
  window_texts format_files >"$OUT/build.log" 2>&1 || { tail -n 30 "$OUT/build.log" >&2; exit 1; }
tessary_display
trap tessary_cleanup EXIT
tessary_wine
tessary_wine_hold
export TESSARY_BENCH_RUN=1
server_note="started by this run on processors $CORES"
[ -n "$TESSARY_WINESERVER_STARTED" ] || server_note="already running (another script's), not pinned by this run"

runs=$OUT/runs.tsv
: >"$runs"
rm -f "$OUT"/figures-*.tsv "$OUT"/log-*.txt
for name in "${SELECTED[@]}"; do
  for b in "${BENCHES[@]}"; do [ "${b%% *}" = "$name" ] && read -r _ script full quick args <<<"$b"; done
  rounds=${ROUNDS:-$full}
  [ -n "$QUICK" ] && [ -z "${ROUNDS:-}" ] && rounds=$quick
  # shellcheck disable=SC2086
  set -- ${args//ROUNDS/$rounds}
  log "bench $name: bash $script $* ($rounds rounds)"
  before=$(cut -d' ' -f1-3 /proc/loadavg)
  start=$(date +%s)
  # Into a file, shown as it grows: Wine's background programs a bench starts (explorer's desktop and the like)
  # keep its output open after it ends, which a pipe would wait for.
  : >"$OUT/log-$name.txt"  # there before tail looks for it
  TESSARY_FIGURES=$OUT/figures-$name.tsv bash "$TESSARY_ROOT/$script" "$@" </dev/null >>"$OUT/log-$name.txt" 2>&1 &
  bench=$!
  tail -n +1 -f --pid="$bench" "$OUT/log-$name.txt"
  status=0
  wait "$bench" || status=$?
  after=$(cut -d' ' -f1-3 /proc/loadavg)
  [ "$status" -eq 0 ] && status=ok || status="failed (exit $status; see log-$name.txt)"
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "bash $script $*" "$rounds" "$before" "$after" \
    "$(( $(date +%s) - start ))" "$status" >>"$runs"
done

# Every figure of the run, and the figures file with each bench's machine.
cat "$OUT"/figures-*.tsv >"$OUT/figures.tsv" 2>/dev/null || : >"$OUT/figures.tsv"
cited=$(grep -ohE '`fig:[a-z0-9][a-z0-9_.-]*`' "$TESSARY_ROOT"/README.md "$TESSARY_ROOT"/docs/*.md 2>/dev/null |
  tr -d '`' | sed 's/^fig://' | sort -u || true)
{
  echo "# Figures of one run of scripts/bench.sh"
  echo
  echo "$(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git -C "$TESSARY_ROOT" describe --always --dirty 2>/dev/null || echo '?')," \
    "$(( ($(date +%s) - run_start) / 60 )) min $(( ($(date +%s) - run_start) % 60 )) s in all."
  echo
  echo "- Machine: $(nproc --all) processors ($(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1))," \
    "$(awk '/^MemTotal/ {printf "%.0f", $2 / 1048576}' /proc/meminfo) GB; $(. /etc/os-release && echo "$PRETTY_NAME")," \
    "$(wine --version 2>/dev/null)."
  echo "- The run pinned to processors $CORES (taskset; $(taskset -c "$CORES" nproc) processors); Wine's server $server_note."
  echo "- Rounds: $( [ -n "${ROUNDS:-}" ] && echo "ROUNDS=$ROUNDS for every bench" || { [ -n "$QUICK" ] && echo "--quick (each bench's quick rounds: not figures to cite)" || echo "each bench's own"; })."
  echo "- Load average (1, 5, 15 min) at the start $load_start, at the end $(cut -d' ' -f1-3 /proc/loadavg)."
  echo "- Each ratio is taken round by round against the reference named, timed in the same rounds on the same"
  echo "  processors; the median of the rounds, then the lowest and highest. Wine's start (tessary-batch's whole run"
  echo "  for a 32 x 48 picture) is a figure of its own (\`*.wine_start\`); a figure net of it says so."
  while IFS=$'\t' read -r name command rounds before after seconds status; do
    echo
    echo "## $name"
    echo
    echo "\`$command\`: $rounds rounds, $seconds s, $status; load before $before, after $after."
    echo
    echo "| id | median | lowest-highest | unit | against | processors | rounds | what |"
    echo "|---|---:|---:|---|---|---|---:|---|"
    if [ -s "$OUT/figures-$name.tsv" ]; then
      awk -F'\t' '{ printf "| `%s` | %s | %s | %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, $5, $6, $7, $8 }' \
        "$OUT/figures-$name.tsv"
    fi
  done <"$runs"
  missing=""
  for id in $cited; do
    grep -q "^${id//./\\.}"$'\t' "$OUT/figures.tsv" && continue
    for name in "${SELECTED[@]}"; do [ "${id%%.*}" = "$name" ] && missing+="$id "; done
  done
  echo
  if [ -n "$missing" ]; then
    echo "Cited by the docs and not made in this run: $(for id in $missing; do printf '`%s` ' "$id"; done)"
  else
    echo "Every figure the docs cite from these benches was made in this run."
  fi
} >"$OUT/figures.md"

# The run in a line, for the docs.
rounds_note="each bench's own rounds"
[ -n "$QUICK" ] && rounds_note="--quick rounds"
[ -n "${ROUNDS:-}" ] && rounds_note="$ROUNDS rounds"
echo "$(date -u '+%Y-%m-%d'), commit $(git -C "$TESSARY_ROOT" describe --always --dirty 2>/dev/null || echo '?')," \
  "$rounds_note, processors $CORES of $(nproc --all) ($(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)), load" \
  "average $(cut -d' ' -f1 <<<"$load_start") at the start and $(cut -d' ' -f1 /proc/loadavg) at the end" \
  "(other builds and tests beside it), $(( ($(date +%s) - run_start + 30) / 60 )) minutes." >"$OUT/run-line.txt"
if [ -n "$CITE" ]; then
  python3 "$TESSARY_ROOT/scripts/cite_figures.py" "$OUT/figures.tsv" --run-line "$OUT/run-line.txt" \
    "$TESSARY_ROOT/README.md" "$TESSARY_ROOT"/docs/*.md
fi

echo
grep -v '^|' "$OUT/figures.md" | sed -n '1,12p'
awk -F'\t' '{ printf "  %-14s %5s s  %s\n", $1, $6, $7 }' "$runs"
log "every figure: $OUT/figures.md ($(wc -l <"$OUT/figures.tsv") figures), $OUT/figures.tsv"
grep -q 'Cited by the docs and not made' "$OUT/figures.md" && log "$(grep 'Cited by the docs and not made' "$OUT/figures.md")"
! grep -qv $'\tok$' "$runs"
