#!/usr/bin/env bash
# The window's own memory when a large PNG and an RLE8 bomb are pasted from the X clipboard (bench/paste_bench.py
# says what is measured). Not a test: figures depend on the machine. Usage: bash bench/paste_bench.sh [ROUNDS]
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
tessary_install
tessary_locale
tessary_build Tessary >/dev/null
tessary_display
trap tessary_cleanup EXIT
tessary_wine
python3 "$TESSARY_ROOT/bench/paste_bench.py" "$TESSARY_BUILD" "$TESSARY_ROOT" "${1:-3}"
