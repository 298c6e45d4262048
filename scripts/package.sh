#!/usr/bin/env bash
# Installs what is missing, builds Tessary.exe and tessary-batch.exe, and makes the release package
# dist/Tessary-<version>-win64.zip (the version of CMakeLists.txt's project() line): the two programs, logo.bmp
# and 使用说明.txt. Two runs on the same commit give the same bytes (see scripts/check_reproducible.sh).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
tessary_install
tessary_build Tessary tessary-batch
version=$(cat "$TESSARY_BUILD/generated/version.txt")
zip=${TESSARY_DIST:-$TESSARY_ROOT/dist}/Tessary-$version-win64.zip
python3 "$TESSARY_ROOT/scripts/make_package.py" "$TESSARY_BUILD" "$zip"
log "made $zip"
