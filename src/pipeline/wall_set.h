// One picture's photo wall made in memory: the steps the Process command takes after normalising, in the
// same order, so the window and the console tool make the same nine pictures from the same source.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "pipeline/image.h"
#include "pipeline/photo_wall.h"

namespace tessary::pipeline {

// The two badges stamped on the top piece.
struct Badges {
  const Image& certified;  // kCertifiedBadgeSize
  const Image& brand;      // kBrandBadgeSize
};

struct PhotoWall {
  Image top;                               // kTopSize
  std::array<Image, kTileCount> tiles;     // kTileSize each, tile 1 first

  // The tiles as write_output_set takes them.
  std::array<const Image*, kTileCount> tile_pointers() const;
};

// From a 320x480 source picture (normalised already): the tall picture with logo as its header strip, split
// into the top piece and the bottom strip; badges stamped on the top piece unless badges is null (certified
// first); the watermark's two lines written on the strip; the strip cut into tiles 1 to 8.
PhotoWall make_photo_wall(const Image& source, const Image& logo, const Badges* badges, std::wstring_view line1,
                          std::wstring_view line2);

}  // namespace tessary::pipeline
