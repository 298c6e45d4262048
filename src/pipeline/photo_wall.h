// The photo wall's steps as functions over surfaces; the sizes and rectangles are those of wall_geometry.h.
#pragma once

#include <span>
#include <string_view>

#include "pipeline/image.h"
#include "pipeline/wall_geometry.h"

namespace tessary::pipeline {

// True for a picture of exactly 320x480, the one size that is used without asking.
bool is_source_size(const Image& picture);

// A box that has no surface yet gets a white one of its own size; a surface of that size is kept as it is.
void ensure_size(Image& surface, Size size);

// The tall picture: the source picture below the header strip, the strip filled with logo as a pattern
// anchored at the tall picture's origin, unscaled (a 32x16 logo repeats 10 times across and 5 down; a 400x100
// logo shows only its top-left 320x80).
void compose_tall(const Image& source, const Image& logo, Image& tall);

// The tall picture's top piece and bottom strip.
void split(const Image& tall, Image& top, Image& strip);

// The two badges, copied opaquely onto the top piece, certified badge first.
void stamp_badges(Image& top, const Image& certified, const Image& brand);

// The two-line red watermark in the lower right corner of the strip (inside tile 8): line 1 at
// kWatermarkLine1, line 2 at kWatermarkLine2, transparent background, cut off at the strip's edge.
void write_watermark(Image& strip, std::wstring_view line1, std::wstring_view line2);

// Tiles 1 to 8 of the strip, in order.
void cut_tiles(const Image& strip, std::span<Image, kTileCount> tiles);

}  // namespace tessary::pipeline
