#!/usr/bin/env bash
# The window's own memory when a large PNG and an RLE8 bomb are pasted from the X clipboard (bench/paste_bench.py
# says what is measured). Not a test: figures depend on the machine. Usage: bash bench/paste_bench.sh [ROUNDS]
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
tessary_display
tessary_bench_start Tessary window_texts
out=$(python3 "$TESSARY_ROOT/bench/paste_bench.py" "$TESSARY_BUILD" "$TESSARY_ROOT" "${1:-3}")
grep -v -E '^(png|bmp)_' <<<"$out"
values() { sed -n "s/^$1 //p" <<<"$out"; }
# shellcheck disable=SC2046
{
  tessary_figure paste.png.growth MB - "a 4000 x 4000 PNG pasted: the window's growth" $(values png_growth)
  tessary_figure paste.png.decoder MB - "a 4000 x 4000 PNG pasted: the decoder process's peak" $(values png_decoder)
  tessary_figure paste.png.bytes MB - "a 4000 x 4000 PNG pasted: its bytes" $(values png_bytes)
  tessary_figure paste.bmp.growth MB - "an RLE8 bomb of 10000 x 10000 pasted: the window's growth" $(values bmp_growth)
  tessary_figure paste.bmp.decoder MB - "an RLE8 bomb pasted: the decoder process's peak" $(values bmp_decoder)
}
