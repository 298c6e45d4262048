#!/usr/bin/env bash
# Installs what is missing, builds Tessary and starts it under Wine.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
tessary_install
tessary_locale
tessary_build
tessary_display
trap tessary_cleanup EXIT
tessary_wine
if [ -n "${TESSARY_XVFB_PID:-}" ]; then
  log "this machine has no display: Tessary runs on the virtual display $DISPLAY (see README for screenshots)"
fi
wine "$TESSARY_BUILD/Tessary.exe" "$@"
