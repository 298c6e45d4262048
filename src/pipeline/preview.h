// The photo wall as the phone page shows it: the top piece above two rows of four tiles, on a neutral
// background, for the preview window.
#pragma once

#include <array>

#include "base/image.h"
#include "pipeline/wall_geometry.h"

namespace tessary::pipeline {

// The phone page's layout: the cover and the tiles on one left edge, the tiles 2 pixels apart and the first row
// 2 pixels under the cover; the whole wall centred in the window's 336 x 579.
inline constexpr Size kPreviewSize{336, 579};
inline constexpr std::int32_t kPreviewGap = 2;
inline constexpr Size kPreviewWallSize{4 * kTileSize.width + 3 * kPreviewGap,
                                       kTopSize.height + 2 * (kPreviewGap + kTileSize.height)};
inline constexpr Point kPreviewTopAt{(kPreviewSize.width - kPreviewWallSize.width) / 2,
                                     (kPreviewSize.height - kPreviewWallSize.height) / 2};
inline constexpr Pixel kPreviewBackground = rgb(240, 240, 240);

// Where tile k (1 to 8) stands in the preview.
constexpr Point preview_tile_at(int k) {
  const std::int32_t column = (k - 1) % 4, row = (k - 1) / 4;
  return {kPreviewTopAt.x + column * (kTileSize.width + kPreviewGap),
          kPreviewTopAt.y + kTopSize.height + kPreviewGap + row * (kTileSize.height + kPreviewGap)};
}

// The preview picture of a saved set: pieces copied at their own size, never scaled.
Image compose_preview(const Image& top, const std::array<const Image*, kTileCount>& tiles);

}  // namespace tessary::pipeline
