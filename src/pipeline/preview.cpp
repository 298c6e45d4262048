#include "pipeline/preview.h"

namespace tessary::pipeline {

Image compose_preview(const Image& top, const std::array<const Image*, kTileCount>& tiles) {
  Image preview(kPreviewSize.width, kPreviewSize.height);
  for (std::int32_t y = 0; y < preview.height(); ++y) {
    Pixel* row = preview.row(y);
    for (std::int32_t x = 0; x < preview.width(); ++x) row[x] = kPreviewBackground;
  }
  copy_rect(top, top.bounds(), preview,
            {kPreviewTopAt.x, kPreviewTopAt.y, kPreviewTopAt.x + top.width(), kPreviewTopAt.y + top.height()});
  for (int k = 1; k <= kTileCount; ++k) {
    const Image& tile = *tiles[static_cast<size_t>(k - 1)];
    const Point at = preview_tile_at(k);
    copy_rect(tile, tile.bounds(), preview, {at.x, at.y, at.x + tile.width(), at.y + tile.height()});
  }
  return preview;
}

}  // namespace tessary::pipeline
