#!/usr/bin/env bash
# Builds the release package twice, into two fresh build folders, and compares the executables and the zips
# byte for byte. Exit status 0 when they are the same.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
tessary_install
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for n in 1 2; do
  log "build $n of 2"
  TESSARY_BUILD="$work/build$n" TESSARY_DIST="$work/dist$n" bash "$TESSARY_ROOT/scripts/package.sh" >/dev/null
done
status=0
for f in Tessary.exe tessary-batch.exe; do
  cmp "$work/build1/$f" "$work/build2/$f" || status=1
done
for zip in "$work"/dist1/*.zip; do
  cmp "$zip" "$work/dist2/$(basename "$zip")" || status=1
  log "$(basename "$zip"): $(sha256sum <"$zip" | cut -d' ' -f1)"
done
[ "$status" = 0 ] && log "the two builds are the same, byte for byte" || log "the two builds differ"
exit "$status"
