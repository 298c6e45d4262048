# Shared set-up for Tessary's scripts: packages, build, and a Wine session to run Windows programs in.
# Sourced by run.sh, test.sh and bench.sh; every function is safe to call again.

TESSARY_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TESSARY_BUILD=${TESSARY_BUILD:-$TESSARY_ROOT/build}

TESSARY_PACKAGES=(
  cmake make g++ g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools googletest
  wine wine64 xvfb xauth x11-utils xdotool openbox fonts-wqy-microhei
  imagemagick libjpeg-turbo-progs netpbm python3 procps locales
  nasm dpkg-dev
  xclip python3-pil python3-xlib webp liblcms2-utils
  libheif-examples libheif1 libheif-dev libde265-dev
  meson ninja-build libavif-bin
  libjxl-tools
)

log() { printf '[tessary] %s\n' "$*" >&2; }

tessary_install() {
  local missing=() p
  for p in "${TESSARY_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -eq 0 ]; then
    log "all packages present"
    return 0
  fi
  log "installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# The field's libraries, each from Debian's source package of the system's own release, unpacked (with Debian's
# patches) once into the build folder; CMake builds the static libraries from them. The libraries are those of
# cmake/third_party/libraries.txt, one a line: its key, its Debian source package, and what the About box and the
# package show.
TESSARY_LIBRARIES_LIST=$TESSARY_ROOT/cmake/third_party/libraries.txt

# The list's rows, without its comments: KEY|PACKAGE|NAME|LICENCE FILES|LICENCE.
tessary_library_rows() { grep -v -e '^#' -e '^[[:space:]]*$' "$TESSARY_LIBRARIES_LIST"; }

# Debian's source packages, enabled for the suites the system already uses when they are not.
tessary_enable_deb_src() {
  grep -rqsE '^[[:space:]]*(Types:.*deb-src|deb-src[[:space:]])' /etc/apt/sources.list /etc/apt/sources.list.d/ &&
    return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  log "enabling Debian's source packages"
  tessary_deb_src_lines | $sudo tee /etc/apt/sources.list.d/tessary-deb-src.sources >/dev/null
  $sudo apt-get update -qq
}

# tessary_deb_source PACKAGE: fetches and unpacks PACKAGE's source into build/third_party/PACKAGE-VERSION once,
# and sets TESSARY_DEB_SOURCE to that folder. The release's versions are tried newest first: the source of a
# security update may not download from every mirror, and then the next version is taken.
tessary_deb_source() {
  local package=$1 third="$TESSARY_BUILD/third_party" dir
  dir=$(ls -d "$third/$package"-[0-9]*/ 2>/dev/null | head -n 1 || true)  # none yet: fetch it
  if [ -n "$dir" ] && [ -f "$dir/.tessary-debian-version" ]; then
    TESSARY_DEB_SOURCE=${dir%/}
    return 0
  fi
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  tessary_enable_deb_src
  local versions
  versions=$(apt-cache showsrc "$package" 2>/dev/null | sed -n 's/^Version: //p' | sort -u)
  if [ -z "$versions" ]; then
    $sudo apt-get update -qq
    versions=$(apt-cache showsrc "$package" 2>/dev/null | sed -n 's/^Version: //p' | sort -u)
  fi
  # Newest first, in Debian's own order of versions.
  versions=$(printf '%s\n' $versions | python3 -c '
import functools, subprocess, sys
def cmp(a, b):
    if a == b: return 0
    return -1 if subprocess.run(["dpkg", "--compare-versions", a, "lt", b]).returncode == 0 else 1
print("\n".join(sorted(sys.stdin.read().split(), key=functools.cmp_to_key(cmp), reverse=True)))')
  rm -rf "$third/download"
  mkdir -p "$third/download"
  # Unpacked by hand after the download: apt-get source would run dpkg-source as the calling user in the
  # current folder, which apt's sandbox user cannot write to.
  local v fetched=""
  for v in $versions; do
    log "fetching $package $v (source package)"
    if (cd "$third/download" && apt-get source -qq --download-only "$package=$v" >/dev/null 2>&1); then
      fetched=$v
      break
    fi
    rm -rf "$third/download"/*
  done
  if [ -z "$fetched" ]; then
    log "no version of $package's source package could be fetched"
    return 1
  fi
  local dsc version
  dsc=$(ls "$third"/download/*.dsc | head -n 1)
  # The upstream version: no epoch, no Debian revision.
  version=$(sed -n 's/^Version: \([0-9]*:\)\{0,1\}\(.*\)-[^-]*$/\2/p' "$dsc" | head -n 1)
  # The download was checked by apt against the archive's signed index; the .dsc's own signature would need
  # Debian's keyring.
  rm -rf "$third/$package-$version"
  dpkg-source --no-check -x "$dsc" "$third/$package-$version" >/dev/null
  echo "$fetched" >"$third/$package-$version/.tessary-debian-version"
  rm -rf "$third/download"
  TESSARY_DEB_SOURCE="$third/$package-$version"
}

# Every library's source, fetched when missing: TESSARY_<KEY>_SOURCE holds its folder (TESSARY_JPEG_SOURCE,
# TESSARY_TIFF_SOURCE, ...).
tessary_library_sources() {
  local key package rest
  while IFS='|' read -r -u 3 key package rest; do
    tessary_deb_source "$package" || return 1
    printf -v "TESSARY_${key}_SOURCE" '%s' "$TESSARY_DEB_SOURCE"
  done 3< <(tessary_library_rows)
}

# deb-src stanzas for every Debian deb stanza of the system's sources (one-line and deb822 forms).
tessary_deb_src_lines() {
  python3 - <<'PY'
import glob, re
out = []
for path in glob.glob('/etc/apt/sources.list.d/*.sources'):
    for stanza in open(path).read().split('\n\n'):
        fields = {}
        for line in stanza.splitlines():
            if line.startswith('#') or ':' not in line:
                continue
            key, value = line.split(':', 1)
            fields[key.strip()] = value.strip()
        if 'deb' in fields.get('Types', '').split() and 'debian' in fields.get('URIs', ''):
            out.append('Types: deb-src\n' + ''.join(f'{k}: {v}\n' for k, v in fields.items() if k != 'Types'))
for path in ['/etc/apt/sources.list'] + glob.glob('/etc/apt/sources.list.d/*.list'):
    try:
        lines = open(path).read().splitlines()
    except OSError:
        continue
    for line in lines:
        m = re.match(r'\s*deb\s+(\[[^]]*\]\s+)?(\S+)\s+(\S+)\s+(.+)', line)
        if m and 'debian' in m.group(2):
            opts = m.group(1) or ''
            signed = re.search(r'signed-by=(\S+?)\]?(\s|$)', opts)
            out.append(f'Types: deb-src\nURIs: {m.group(2)}\nSuites: {m.group(3)}\nComponents: {m.group(4)}\n'
                       + (f'Signed-By: {signed.group(1)}\n' if signed else ''))
print('\n'.join(out))
PY
}

# Wine takes its language and code page from the C library's locale: Chinese text needs zh_CN.UTF-8.
tessary_locale() {
  locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$' && return 0
  log "generating the zh_CN.UTF-8 locale"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo sed -i 's/^# *\(zh_CN.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen >/dev/null
}

# Configures the build folder (which also generates generated/build_config.h, the version among it).
tessary_configure() {
  local werror=OFF
  [ -n "${CI:-}" ] && werror=ON
  tessary_library_sources
  local sources=() key variable rest
  while IFS='|' read -r key rest; do
    variable=TESSARY_${key}_SOURCE
    sources+=("-D$variable=${!variable}")
  done < <(tessary_library_rows)
  cmake -S "$TESSARY_ROOT" -B "$TESSARY_BUILD" \
    -DCMAKE_TOOLCHAIN_FILE="$TESSARY_ROOT/cmake/mingw-w64-x86_64.cmake" "${sources[@]}" \
    -DCMAKE_BUILD_TYPE=Release -DTESSARY_WERROR=$werror >/dev/null
}

# Configures and builds everything, or only the targets named, on TESSARY_JOBS parallel jobs (every processor by
# default; fewer where several builds share the machine).
tessary_build() {
  tessary_configure
  cmake --build "$TESSARY_BUILD" -j "${TESSARY_JOBS:-$(nproc)}" ${1:+--target "$@"}
}

# A display: the user's own, or a private Xvfb with a small window manager (without one, keyboard focus
# never reaches dialogs and message boxes).
tessary_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    return 0
  fi
  # A display number of our own: one no server holds (a lock file whose server has died is not in the way; Xvfb
  # takes it over). Never a display another run is using: two programs' windows on one screen disturb each
  # other's clicks and keys.
  local n i found=""
  for n in $(seq 91 999); do
    if [ -e "/tmp/.X$n-lock" ] && kill -0 "$(tr -dc 0-9 <"/tmp/.X$n-lock" 2>/dev/null || echo 0)" 2>/dev/null; then
      continue
    fi
    log "no display: starting Xvfb on :$n"
    Xvfb ":$n" -screen 0 1920x1200x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
    TESSARY_XVFB_PID=$!
    for i in $(seq 1 50); do
      kill -0 "$TESSARY_XVFB_PID" 2>/dev/null || break  # the number was taken after all: try the next
      DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 && found=$n && break
      sleep 0.1
    done
    [ -n "$found" ] && break
    kill "$TESSARY_XVFB_PID" 2>/dev/null || true
  done
  [ -n "$found" ] || { log "no free display number for Xvfb"; return 1; }
  export DISPLAY=":$found"
  openbox </dev/null >/dev/null 2>&1 &
  TESSARY_WM_PID=$!
}

# Wine with Chinese text, its own prefix under build/, and a lingering wineserver so each start is quick.
# Several scripts may use one prefix at once (the window from run.sh, a batch run or the tests beside it): each
# notes itself in the prefix's users folder while it runs, and tessary_cleanup ends the server only when this
# script started it and no other script of the project is using it.
TESSARY_WINESERVER_LINGER=30  # seconds the server stays after its last Windows program
tessary_wine() {
  export LANG=zh_CN.UTF-8
  unset LC_ALL
  export WINEPREFIX=${WINEPREFIX:-$TESSARY_BUILD/wineprefix}
  export WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
  export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
  mkdir -p "$WINEPREFIX/.tessary-users"
  TESSARY_WINE_USER="$WINEPREFIX/.tessary-users/$$"
  : >"$TESSARY_WINE_USER"
  # A server for the prefix that outlives each program, so later starts are quick, and ends by itself a while
  # after the last one, so a server left to another script's programs goes too. When one is running already
  # (another script's, or one Wine started for a program), this exits 2 and that server is used, not ours.
  TESSARY_WINESERVER_STARTED=""
  if wineserver "-p$TESSARY_WINESERVER_LINGER" </dev/null >/dev/null 2>&1; then
    TESSARY_WINESERVER_STARTED=1
  fi
  # Boot the prefix (made on first use) and Wine's own background services now, detached from our output:
  # a service started by the first test would inherit CTest's pipes and keep CTest waiting after the last test.
  if [ ! -f "$WINEPREFIX/.tessary-ready" ]; then
    log "making the Wine prefix (first start takes a few seconds)"
    wineboot --init </dev/null >/dev/null 2>&1 || true
    touch "$WINEPREFIX/.tessary-ready"
  else
    wineboot </dev/null >/dev/null 2>&1 || true
  fi
}

# Wine stops its own background programs (services, explorer and the like) a few seconds after the last
# Windows program ends, and the next program then waits about a second while they start again: a cost a
# Windows machine never has. A benchmark keeps one idle Windows program open while it measures, so each start
# it times is an ordinary one (about a tenth of a second here). It ends with the script.
tessary_wine_hold() {
  coproc TESSARY_WINE_HOLD { exec wine cmd.exe /c pause >/dev/null 2>&1; }
  wine cmd.exe /c exit 0 </dev/null >/dev/null 2>&1 || true  # returns once the background programs are up
}

# What a benchmark does first: the packages, the locale, the programs it names built, Wine started with one idle
# program held open (tessary_wine_hold), all of it ended with the script.
# Inside scripts/bench.sh's run (TESSARY_BENCH_RUN set) the build is made and Wine held once for every bench.
tessary_bench_start() {
  [ -n "${TESSARY_FIGURES:-}" ] || rm -f "$TESSARY_BUILD/bench/figures-$(basename "$0" .sh).tsv"
  tessary_install
  tessary_locale
  [ -n "${TESSARY_BENCH_RUN:-}" ] || tessary_build "$@" >/dev/null
  trap tessary_cleanup EXIT
  tessary_wine
  [ -n "${TESSARY_BENCH_RUN:-}" ] || tessary_wine_hold
}

# The median of the numbers on standard input, one a line (of the middle two when their count is even).
tessary_median() {
  sort -n | awk '{v[NR]=$1} END {if (NR%2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'
}

# The wall seconds one command takes (its output and failure ignored), for the benchmarks.
tessary_seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}

# The lowest and highest of the numbers given, as "LO-HI" with two decimals.
tessary_spread() { printf '%s\n' "$@" | sort -n | awk 'NR==1 {lo=$1} {hi=$1} END {printf "%.2f-%.2f", lo, hi}'; }

# A benchmark's figures, one a line, tab-separated, for scripts/bench.sh's figures file: the figure's id, the
# median of its rounds, their lowest-highest, its unit (s, ms, MB, x, n), what a ratio is taken against ("-" for
# none), the processors it ran on (the affinity list of the bench, or TESSARY_FIGURE_CORES where the bench pins
# its programs itself), the number of rounds, and what it is. Written to TESSARY_FIGURES (scripts/bench.sh sets
# it for each bench; a bench run alone writes build/bench/figures-BENCH.tsv, emptied as it starts).
#   tessary_figure ID UNIT REFERENCE WHAT VALUE...                 (one value a round)
#   tessary_figure_summary ID UNIT REFERENCE WHAT MEDIAN LOWEST HIGHEST ROUNDS
#                                                                  (a program's own summary of its rounds)
tessary_figure() {
  local id=$1 unit=$2 reference=$3 what=$4
  shift 4
  if [ $# -eq 0 ]; then
    log "figure $id: no value"
    return 1
  fi
  local summary
  summary=$(printf '%s\n' "$@" | sort -g | awk '
    { v[NR] = $1 }
    END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2), v[1], v[NR], NR }')
  # shellcheck disable=SC2086
  tessary_figure_summary "$id" "$unit" "$reference" "$what" $summary
}
tessary_figure_summary() {
  local id=$1 unit=$2 reference=$3 what=$4 median=$5 lowest=$6 highest=$7 rounds=$8
  if ! [[ "$id" =~ ^[a-z0-9][a-z0-9_.-]*$ ]]; then
    log "figure \"$id\": an id is made of a-z, 0-9, '_', '.' and '-'"
    return 1
  fi
  local file=${TESSARY_FIGURES:-$TESSARY_BUILD/bench/figures-$(basename "$0" .sh).tsv} format cores
  case $unit in
    s) format=%.3f ;;
    x) format=%.2f ;;
    n) format=%.0f ;;
    *) format=%.1f ;;
  esac
  cores=${TESSARY_FIGURE_CORES:-$(taskset -pc "$BASHPID" 2>/dev/null | sed 's/.*: //')}
  mkdir -p "$(dirname "$file")"
  # shellcheck disable=SC2059
  printf "%s\t$format\t$format-$format\t%s\t%s\t%s\t%d\t%s\n" "$id" "$median" "$lowest" "$highest" "$unit" \
    "$reference" "$cores" "$rounds" "$what" >>"$file"
}

# Wine's start as the benchmarks give it apart: tessary-batch's whole run for a 32 x 48 picture (Wine starting the
# program and its decoder process, the set saved), in seconds. Words given go before wine (taskset -c LIST).
tessary_wine_start() {
  local small=$TESSARY_BUILD/bench/small-32x48.jpg out=$TESSARY_BUILD/bench/small-sets
  if [ ! -s "$small" ]; then
    mkdir -p "${small%/*}"
    convert-im6.q16 -size 32x48 gradient:'#d08040-#2050c0' "$small"
  fi
  rm -rf "$out"
  tessary_seconds "$@" wine "$TESSARY_BUILD/tessary-batch.exe" --no-badges --out "$(winepath -w "$out")" \
    "$(winepath -w "$small")"
}

# Another script of the project that noted itself in this prefix's users folder and is still running.
tessary_wine_shared() {
  local user pid
  for user in "$WINEPREFIX/.tessary-users"/*; do
    [ -e "$user" ] || continue
    pid=${user##*/}
    [ "$pid" = "$$" ] && continue
    if kill -0 "$pid" 2>/dev/null; then
      return 0
    fi
    rm -f "$user"  # a script that ended without its cleanup
  done
  return 1
}

# Ends what this script started: its idle program, its Wine server when no other script uses it (one it did not
# start is never ended; it goes by itself once its programs have ended), its display.
tessary_cleanup() {
  [ -n "${TESSARY_WINE_HOLD_PID:-}" ] && kill "$TESSARY_WINE_HOLD_PID" 2>/dev/null
  if [ -n "${TESSARY_WINE_USER:-}" ]; then
    rm -f "$TESSARY_WINE_USER"
    if [ -n "${TESSARY_WINESERVER_STARTED:-}" ] && ! tessary_wine_shared; then
      wineserver -k >/dev/null 2>&1 || true
    fi
  fi
  [ -n "${TESSARY_WM_PID:-}" ] && kill "$TESSARY_WM_PID" 2>/dev/null
  [ -n "${TESSARY_XVFB_PID:-}" ] && kill "$TESSARY_XVFB_PID" 2>/dev/null
  return 0
}

# Outside test pictures: Debian's source package of Pillow (its Tests/images/ holds the BMP suite in bmp/{g,q,b},
# icons, TIFF and PNG files), unpacked once into build/test_pictures/pillow/ for the tests to read. Never part of
# the repository.
TESSARY_TEST_PICTURES_PACKAGE=pillow
tessary_test_pictures() {
  local pictures="$TESSARY_BUILD/test_pictures"
  if [ -d "$pictures/pillow/Tests/images/bmp" ]; then
    return 0
  fi
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  tessary_enable_deb_src
  log "fetching $TESSARY_TEST_PICTURES_PACKAGE's source package for its test pictures"
  rm -rf "$pictures/download" "$pictures/pillow"
  mkdir -p "$pictures/download"
  # Unpacked by hand after the download, as tessary_deb_source does.
  (cd "$pictures/download" && apt-get source -qq --download-only "$TESSARY_TEST_PICTURES_PACKAGE" >/dev/null 2>&1) || {
    $sudo apt-get update -qq
    (cd "$pictures/download" && apt-get source -qq --download-only "$TESSARY_TEST_PICTURES_PACKAGE" >/dev/null)
  }
  local dsc
  dsc=$(ls "$pictures"/download/*.dsc | head -n 1)
  dpkg-source --no-check -x "$dsc" "$pictures/pillow" >/dev/null
  rm -rf "$pictures/download"
}
