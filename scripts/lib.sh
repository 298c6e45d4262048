# Shared set-up for Tessary's scripts: packages, build, and a Wine session to run Windows programs in.
# Sourced by run.sh, test.sh and bench.sh; every function is safe to call again.

TESSARY_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TESSARY_BUILD=${TESSARY_BUILD:-$TESSARY_ROOT/build}

TESSARY_PACKAGES=(
  cmake make g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools googletest
  wine wine64 xvfb xauth x11-utils xdotool openbox fonts-wqy-microhei
  imagemagick libjpeg-turbo-progs python3 procps locales
  xclip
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

# Configures and builds everything, or only the targets named.
tessary_build() {
  local werror=OFF
  [ -n "${CI:-}" ] && werror=ON
  cmake -S "$TESSARY_ROOT" -B "$TESSARY_BUILD" \
    -DCMAKE_TOOLCHAIN_FILE="$TESSARY_ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DTESSARY_WERROR=$werror >/dev/null
  cmake --build "$TESSARY_BUILD" -j "$(nproc)" ${1:+--target "$@"}
}

# A display: the user's own, or a private Xvfb with a small window manager (without one, keyboard focus
# never reaches dialogs and message boxes).
tessary_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    return 0
  fi
  local n
  for n in $(seq 91 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
  done
  log "no display: starting Xvfb on :$n"
  Xvfb ":$n" -screen 0 1920x1200x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
  TESSARY_XVFB_PID=$!
  export DISPLAY=":$n"
  local i
  for i in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  openbox </dev/null >/dev/null 2>&1 &
  TESSARY_WM_PID=$!
}

# Wine with Chinese text, its own prefix under build/, and a persistent wineserver so each start is quick.
tessary_wine() {
  export LANG=zh_CN.UTF-8
  unset LC_ALL
  export WINEPREFIX=${WINEPREFIX:-$TESSARY_BUILD/wineprefix}
  export WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
  export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
  mkdir -p "$WINEPREFIX"
  # One persistent server for the prefix, so later starts are quick; when one is already running this
  # says so and exits 2, which is fine.
  wineserver -p </dev/null >/dev/null 2>&1 || true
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

tessary_cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "${TESSARY_WM_PID:-}" ] && kill "$TESSARY_WM_PID" 2>/dev/null
  [ -n "${TESSARY_XVFB_PID:-}" ] && kill "$TESSARY_XVFB_PID" 2>/dev/null
  return 0
}
