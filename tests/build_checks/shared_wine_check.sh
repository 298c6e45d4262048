#!/usr/bin/env bash
# Two of the project's scripts on one Wine prefix at once, as `bash scripts/run.sh` with its window open and
# `bash scripts/run.sh --help` in a second terminal: neither script's end may end the other's Windows program.
# Each "script" here is a bash that sources scripts/lib.sh, calls tessary_wine, runs a Windows program and ends
# through tessary_cleanup, as run.sh does. The prefix is one of this check's own (build/shared_wine_check/),
# so the Wine server of the test run around it is not touched.
# Usage: shared_wine_check.sh BUILD_FOLDER SOURCE_FOLDER
set -uo pipefail
build=$(cd "$1" && pwd)
source_folder=$(cd "$2" && pwd)
work=$build/shared_wine_check
export WINEPREFIX=$work/prefix
mkdir -p "$work" "$WINEPREFIX"
rm -f "$work"/*.up "$work"/*.fifo "$work"/*.rc

fail() { echo "FAIL: $*" >&2; wineserver -k >/dev/null 2>&1; exit 1; }

# A script that runs cmd.exe until a line arrives on its fifo; it writes NAME.up once cmd.exe runs and NAME.rc,
# cmd.exe's exit status, when it ends (a program ended by someone's `wineserver -k` does not exit 0).
start_waiting() {
  local name=$1
  mkfifo "$work/$name.fifo"
  bash -c '
    source "$1/scripts/lib.sh"
    trap tessary_cleanup EXIT
    tessary_wine
    echo "${TESSARY_WINESERVER_STARTED:-0}" >"$2/$3.started"
    wine cmd.exe /c "echo up>$(winepath -w "$2/$3.up") & pause" <"$2/$3.fifo" >/dev/null 2>&1
    echo $? >"$2/$3.rc"
  ' waiting "$source_folder" "$work" "$name" &
  eval "${name}_pid=$!"
  eval "exec {${name}_fd}>\"$work/$name.fifo\""
  local i
  for i in $(seq 1 600); do
    [ -e "$work/$name.up" ] && return 0
    sleep 0.1
  done
  fail "$name: cmd.exe did not start"
}

# Ends the waiting script NAME: a line on its fifo, then its exit; its program must have ended by itself.
finish_waiting() {
  local name=$1 pid_var="${1}_pid" fd_var="${1}_fd"
  kill -0 "${!pid_var}" 2>/dev/null || fail "$name's script ended before it was told to"
  [ ! -e "$work/$name.rc" ] || fail "$name's cmd.exe ended before it was told to (status $(cat "$work/$name.rc"))"
  echo >&"${!fd_var}"
  eval "exec ${!fd_var}>&-"
  wait "${!pid_var}"
  [ "$(cat "$work/$name.rc" 2>/dev/null)" = 0 ] || fail "$name's cmd.exe ended with status $(cat "$work/$name.rc" 2>/dev/null)"
}

# A script that runs one short program and ends, as `run.sh --help` does.
run_short() {
  bash -c '
    source "$1/scripts/lib.sh"
    trap tessary_cleanup EXIT
    tessary_wine
    wine cmd.exe /c exit 0 </dev/null >/dev/null 2>&1
  ' short "$source_folder" || fail "the short script failed"
}

server_running() {
  # `wineserver -p` exits 2 when a server runs for the prefix; otherwise it has just started one, ended here.
  wineserver -p </dev/null >/dev/null 2>&1
  case $? in
    2) return 0 ;;
    0) wineserver -k >/dev/null 2>&1; wineserver -w; return 1 ;;
    *) fail "wineserver -p failed" ;;
  esac
}

wineserver -k >/dev/null 2>&1
wineserver -w

# 1. The script that started the server keeps its program while a second script comes and goes.
start_waiting first
[ "$(cat "$work/first.started")" = 1 ] || fail "the first script did not start the server"
run_short
finish_waiting first
sleep 1
! server_running || fail "the server the first script started outlived it with nobody else using it"
echo "ok: a second script's end leaves the first one's program running"

# 2. The script that started the server ends while another one's program runs: that program keeps running.
start_waiting owner
[ "$(cat "$work/owner.started")" = 1 ] || fail "the owner script did not start the server"
start_waiting guest
[ "$(cat "$work/guest.started")" = 0 ] || fail "the guest script started a server of its own"
finish_waiting owner
sleep 1
finish_waiting guest
echo "ok: the first script's end leaves a second one's program running"

wineserver -k >/dev/null 2>&1
rm -f "$work"/*.fifo "$work"/*.up "$work"/*.rc "$work"/*.started
exit 0
