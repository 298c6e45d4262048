// A set as the phone page shows it, on a neutral background, for the preview window: the photo wall's top
// piece above two rows of four tiles; the nine-grid's three rows of three tiles. Where each piece stands is the
// layout's (layout.h).
#pragma once

#include <array>
#include <span>

#include "pixels/image.h"
#include "pipeline/layout.h"
#include "pipeline/wall_geometry.h"

namespace tessary::pipeline {

// The designed wall's preview (the preview window's size).
inline constexpr Size kPreviewSize = kDesignedWall.preview;
inline constexpr Pixel kPreviewBackground = rgb(240, 240, 240);

// The preview picture of a set in the layout: the layout's preview size, each piece copied at its own size to
// its place, never scaled.
Image compose_preview(const Layout& layout, std::span<const Image* const> pieces);

}  // namespace tessary::pipeline
