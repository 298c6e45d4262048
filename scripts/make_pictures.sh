#!/usr/bin/env bash
# Regenerates Tessary's built-in pictures, its program icon and the sample header strip in src/app/res/.
# Run by hand after changing a picture here; the build does not run it, the outputs are committed.
#
#   scripts/make_pictures.sh [output-folder]      (default: src/app/res beside this script)
#
# Needs ImageMagick 6 (convert-im6.q16; the plain "convert" on some machines is not ImageMagick) and the CJK font
# of fonts-wqy-microhei, which also carries the Latin letters. Metadata is stripped so that a rerun with the same
# tools gives the same files.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
OUT=${1:-$ROOT/src/app/res}
FONT=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
IM=convert-im6.q16
ID=identify-im6.q16

die() { printf 'make_pictures: %s\n' "$*" >&2; exit 1; }

for tool in "$IM" "$ID"; do
  command -v "$tool" >/dev/null || die "$tool not found (apt-get install imagemagick)"
done
"$IM" -version 2>/dev/null | grep -q 'ImageMagick 6' || die "$IM is not ImageMagick 6"
[ -r "$FONT" ] || die "$FONT not found (apt-get install fonts-wqy-microhei)"
mkdir -p "$OUT" || die "cannot create $OUT"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# Brand colours.
NAVY='#1b2a41'      # dark tag, icon panel
BLUE='#2f7fd8'      # brand blue
SKY='#8cc4f5'       # light brand blue
GOLD='#f5a623'      # accent

# JPEG settings shared by every built-in picture: no metadata, full-resolution colour (the badges carry coloured
# text a few pixels high, which 4:2:0 subsampling smears).
JPEG=(-strip -sampling-factor 1x1 -quality 95)

# Checks that a written file has the expected size; ImageMagick would otherwise only be trusted on its exit code.
expect_size() {
  local file=$1 want=$2 got
  got=$("$ID" -format '%wx%h' "${file}[0]") || die "cannot read back $file"
  [ "$got" = "$want" ] || die "$file is $got, expected $want"
}

# --- placeholder.jpg, 88 x 49: near-black with a regular grid of lighter dots (one every 4 pixels) -------------------
# The source box shows it stretched to 320 x 480, about 3.6 times across and 9.8 times down, so each dot is two
# pixels wide and one high to come out roughly square there.
"$IM" -size 4x4 xc:'#1c1d21' -fill '#6b6e78' -draw 'rectangle 1,1 2,1' \
      -write mpr:dot +delete \
      -size 88x49 tile:mpr:dot "${JPEG[@]}" "$OUT/placeholder.jpg"
expect_size "$OUT/placeholder.jpg" 88x49

# --- footer.jpg, 2 x 50: light blue at the top to deep blue at the bottom --------------------------------------------
"$IM" -size 2x50 gradient:'#cfe6ff'-'#2a64b4' "${JPEG[@]}" "$OUT/footer.jpg"
expect_size "$OUT/footer.jpg" 2x50

# --- The two badges, drawn at each definition s (1, 2, 3) with every size, point and stroke times s, so the 2x
# and 3x pictures are as sharp as the 1x ones rather than enlarged: name.jpg, name@2x.jpg, name@3x.jpg.
badge_file() { if [ "$2" -eq 1 ]; then echo "$OUT/$1.jpg"; else echo "$OUT/$1@$2x.jpg"; fi; }
# m S X: X times S, for coordinates that may carry a fraction.
m() { awk -v s="$1" -v x="$2" 'BEGIN { printf "%g", s * x }'; }

# brand_badge.jpg, 80 x 20: "Tessary" in white and "vip" in gold on a dark rounded tag.
brand_badge_at() {
  local s=$1 out
  out=$(badge_file brand_badge "$s")
  "$IM" -size $((80 * s))x$((20 * s)) xc:white \
        -fill "$NAVY" -draw "roundrectangle 0,0 $((80 * s - 1)),$((20 * s - 1)) $((4 * s)),$((4 * s))" \
        -fill "$GOLD" -draw "rectangle $((56 * s)),$((4 * s)) $((57 * s - 1)),$((16 * s - 1))" \
        -font "$FONT" -pointsize $((13 * s)) \
        -fill white -stroke white -strokewidth "$(m "$s" 0.3)" -gravity west -annotate +$((5 * s))+0 'Tessary' \
        -fill "$GOLD" -stroke "$GOLD" -annotate +$((60 * s))+0 'vip' \
        "${JPEG[@]}" "$out"
  expect_size "$out" $((80 * s))x$((20 * s))
}

# certified_badge.jpg, 71 x 23: a white tick in a white ring and "认证" on a blue tag.
certified_badge_at() {
  local s=$1 out
  out=$(badge_file certified_badge "$s")
  "$IM" -size $((71 * s))x$((23 * s)) xc:white \
        -fill "$BLUE" -draw "roundrectangle 0,0 $((71 * s - 1)),$((23 * s - 1)) $((5 * s)),$((5 * s))" \
        -fill white -draw "circle $(m "$s" 16),$(m "$s" 11.5) $(m "$s" 16),$(m "$s" 4)" \
        -fill none -stroke "$BLUE" -strokewidth $((2 * s)) \
        -draw "polyline $(m "$s" 12.2),$(m "$s" 11.8) $(m "$s" 15),$(m "$s" 14.6) $(m "$s" 20.2),$(m "$s" 8.6)" \
        -fill white -stroke white -strokewidth "$(m "$s" 0.4)" -font "$FONT" -pointsize $((15 * s)) -gravity west \
        -annotate +$((30 * s))+0 '认证' \
        "${JPEG[@]}" "$out"
  expect_size "$out" $((71 * s))x$((23 * s))
}

for s in 1 2 3; do
  brand_badge_at "$s"
  certified_badge_at "$s"
done

# --- tessary.ico: the photo wall in small: one wide tile over two rows of three squares -----------------------------
# Drawn at each size on a grid where the margin and the gaps are size/16 and a cell is size/4, so every edge falls
# on a whole pixel from 16 to 256.
# A tile from (x0, y0) to (x1, y1) inclusive; ImageMagick draws nothing for a rounded rectangle of radius 0.
tile() {
  if [ "$5" -gt 0 ]; then echo "roundrectangle $1,$2 $3,$4 $5,$5"; else echo "rectangle $1,$2 $3,$4"; fi
}
icon_at() {
  local s=$1 out=$2
  local g=$((s / 16)) c=$((s / 4)) r=$((s / 8))
  local x0=$g x1=$((2 * g + c)) x2=$((3 * g + 2 * c))
  local y0=$g y1=$((2 * g + c)) y2=$((3 * g + 2 * c))
  local e=$((s - g - 1))           # right and bottom edge of the wide tile and the last cells (inclusive)
  local k=$((c - 1))               # cell extent, inclusive
  local tr=$((s >= 48 ? s / 32 : 0)) # tile corner radius
  local draw=(
    -fill "$NAVY" -draw "roundrectangle 0,0 $((s - 1)),$((s - 1)) $r,$r"
    # wide tile: sky with a sun and two hills
    -fill "$SKY" -draw "$(tile "$x0" "$y0" "$e" $((y0 + k)) "$tr")"
  )
  if [ "$s" -ge 32 ]; then
    local w=$((e - x0)) h=$k
    draw+=(
      -fill "$GOLD" -draw "circle $((x0 + w * 3 / 4)),$((y0 + h * 3 / 8)) $((x0 + w * 3 / 4 + h / 6)),$((y0 + h * 3 / 8))"
      -fill "$BLUE" -draw "polygon $x0,$((y0 + k)) $((x0 + w * 3 / 10)),$((y0 + h * 2 / 5)) $((x0 + w * 3 / 5)),$((y0 + k))"
      -fill '#1f5fae' -draw "polygon $((x0 + w * 2 / 5)),$((y0 + k)) $((x0 + w * 13 / 20)),$((y0 + h * 3 / 5)) $e,$((y0 + h * 9 / 10)) $e,$((y0 + k))"
    )
  else
    draw+=(-fill "$GOLD" -draw "rectangle $((e - 1)),$((y0 + 1)) $((e - 1)),$((y0 + 1))")
  fi
  local colours=("$BLUE" '#e8f3ff' "$BLUE" '#e8f3ff' "$GOLD" '#e8f3ff')
  local i=0 x y
  for y in $y1 $y2; do
    for x in $x0 $x1 $x2; do
      draw+=(-fill "${colours[i]}" -draw "$(tile "$x" "$y" $((x + k)) $((y + k)) "$tr")")
      i=$((i + 1))
    done
  done
  "$IM" -size "${s}x${s}" xc:none "${draw[@]}" -strip "PNG32:$out"
}
for s in 16 32 48 256; do icon_at "$s" "$WORK/icon$s.png"; done
"$IM" "$WORK/icon16.png" "$WORK/icon32.png" "$WORK/icon48.png" "$WORK/icon256.png" -strip "ICO:$OUT/tessary.ico"
[ "$("$ID" -format '%w ' "$OUT/tessary.ico")" = "16 32 48 256 " ] \
  || die "$OUT/tessary.ico does not hold the sizes 16, 32, 48 and 256"

# --- logo.bmp, 320 x 80: the sample header strip, "Tessary 汐镶格" on a soft gradient -------------------------------
# BMP3 writes the plain Windows layout (40-byte information header, 24 bits, uncompressed) that any reader takes.
latin_width=$("$IM" -font "$FONT" -pointsize 26 label:'Tessary ' -format '%w' info:) || die "cannot measure text"
"$IM" -size 80x320 gradient:'#f4f9ff'-'#d3e7fb' -rotate 90 \
      \( "$WORK/icon48.png" \) -gravity west -geometry +18+0 -composite \
      -font "$FONT" -fill "$NAVY" -pointsize 26 -gravity west -annotate +80-2 'Tessary' \
      -fill "$BLUE" -pointsize 26 -annotate +$((80 + latin_width))-2 '汐镶格' \
      -fill '#5d7392' -pointsize 11 -annotate +82+22 '拼图 · 照片墙' \
      -strip -alpha off -type TrueColor "BMP3:$OUT/logo.bmp"
expect_size "$OUT/logo.bmp" 320x80

printf 'make_pictures: wrote placeholder.jpg footer.jpg the badges (1x, 2x, 3x) tessary.ico logo.bmp to %s\n' "$OUT"
