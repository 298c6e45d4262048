#!/usr/bin/env bash
# Makes the read-me's picture of the main window after a set is made, docs/main-window.png, under Wine on a
# display of its own (scripts/readme_screenshot.py says how).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
tessary_install
tessary_locale
tessary_build Tessary
tessary_display
trap tessary_cleanup EXIT
tessary_wine
python3 "$TESSARY_ROOT/scripts/readme_screenshot.py" "$TESSARY_BUILD" "$TESSARY_ROOT"
