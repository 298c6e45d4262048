#include "pipeline/photo_wall.h"

#include "pipeline/text.h"

namespace tessary::pipeline {

bool is_source_size(const Image& picture) { return picture.size() == kSourceSize; }

void ensure_size(Image& surface, Size size) {
  if (surface.size() != size) surface = Image(size.width, size.height);
}

void compose_tall(const Image& source, const Image& logo, Image& tall) {
  ensure_size(tall, kTallSize);
  copy_rect(source, whole(kSourceSize), tall, kPlacePicture);
  fill_pattern(tall, kHeaderStrip, logo);
}

void split(const Image& tall, Image& top, Image& strip) {
  ensure_size(top, kTopSize);
  ensure_size(strip, kStripSize);
  copy_rect(tall, kTopPiece, top, whole(kTopSize));
  copy_rect(tall, kBottomStrip, strip, whole(kStripSize));
}

void stamp_badges(Image& top, const Image& certified, const Image& brand) {
  copy_rect(certified, whole(kCertifiedBadgeSize), top, kCertifiedBadgeRect);
  copy_rect(brand, whole(kBrandBadgeSize), top, kBrandBadgeRect);
}

void write_watermark(Image& strip, std::wstring_view line1, std::wstring_view line2) {
  const TextLine lines[] = {{kWatermarkLine1, line1}, {kWatermarkLine2, line2}};
  draw_text(strip, lines, kWatermarkColour);
}

void cut_tiles(const Image& strip, std::span<Image, kTileCount> tiles) {
  for (int k = 1; k <= kTileCount; ++k) {
    Image& tile = tiles[static_cast<size_t>(k - 1)];
    ensure_size(tile, kTileSize);
    copy_rect(strip, tile_rect(k), tile, whole(kTileSize));
  }
}

}  // namespace tessary::pipeline
