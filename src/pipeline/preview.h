// The photo wall as the phone page shows it: the top piece above two rows of four tiles, on a neutral
// background, for the preview window.
#pragma once

#include <array>

#include "base/image.h"
#include "pipeline/wall_geometry.h"

namespace tessary::pipeline {

inline constexpr Size kPreviewSize{336, 579};
inline constexpr Point kPreviewTopAt{8, 2};
inline constexpr std::array<std::int32_t, 4> kPreviewTileLefts{5, 87, 169, 251};
inline constexpr std::array<std::int32_t, 2> kPreviewTileTops{406, 488};
inline constexpr Pixel kPreviewBackground = rgb(240, 240, 240);

// Where tile k (1 to 8) stands in the preview.
constexpr Point preview_tile_at(int k) {
  return {kPreviewTileLefts[static_cast<size_t>((k - 1) % 4)], kPreviewTileTops[static_cast<size_t>((k - 1) / 4)]};
}

// The preview picture of a saved set: pieces copied at their own size, never scaled.
Image compose_preview(const Image& top, const std::array<const Image*, kTileCount>& tiles);

}  // namespace tessary::pipeline
