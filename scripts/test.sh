#!/usr/bin/env bash
# Installs what is missing, builds Tessary and its tests, and runs every test under Wine.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
tessary_install
tessary_locale
tessary_test_pictures
tessary_build
tessary_display
trap tessary_cleanup EXIT
tessary_wine
cd "$TESSARY_BUILD"
ctest --output-on-failure --timeout 600
