#!/usr/bin/env bash
# Installs what is missing, builds Tessary and starts it under Wine.
# Given picture paths (and tessary-batch's options), runs the console tool tessary-batch on them instead of
# opening the window: no display is needed then.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
tessary_install
tessary_locale
tessary_build

if [ $# -gt 0 ]; then
  trap tessary_cleanup EXIT
  tessary_wine
  # Unix paths become Wine paths (Z:\...): every argument naming something that exists, and the folder of
  # --out, which the tool makes when it is missing.
  args=()
  out_next=0
  for a in "$@"; do
    if [ "$out_next" = 1 ]; then
      args+=("$(winepath -w "$a" 2>/dev/null || printf '%s' "$a")")
      out_next=0
    elif [ "$a" = "--out" ]; then
      args+=("$a")
      out_next=1
    elif [[ "$a" == --out=* ]]; then
      args+=("--out=$(winepath -w "${a#--out=}" 2>/dev/null || printf '%s' "${a#--out=}")")
    elif [ -e "$a" ]; then
      args+=("$(winepath -w "$a")")
    else
      args+=("$a")
    fi
  done
  status=0
  wine "$TESSARY_BUILD/tessary-batch.exe" "${args[@]}" || status=$?
  exit "$status"
fi

tessary_display
trap tessary_cleanup EXIT
tessary_wine
if [ -n "${TESSARY_XVFB_PID:-}" ]; then
  log "this machine has no display: Tessary runs on the virtual display $DISPLAY (see README for screenshots)"
fi
wine "$TESSARY_BUILD/Tessary.exe" "$@"
