// The photo wall: every size, rectangle and text position of the pipeline, and its steps as functions over
// surfaces.
//
// A phone profile page shows a 320x400 cover picture above two rows of four 80x80 thumbnails. The program
// cuts one 320x480 picture, topped by an 80-pixel header strip, into that cover (the top piece) and eight
// tiles, so that they continue one another on the page. No other code repeats these numbers.
#pragma once

#include <span>
#include <string_view>

#include "pipeline/image.h"

namespace tessary::pipeline {

// Sizes of the surfaces.
inline constexpr Size kSourceSize{320, 480};         // the picture after normalising
inline constexpr Size kHeaderSize{320, 80};          // header strip on top of the tall picture
inline constexpr Size kTallSize{320, 560};           // header strip + picture
inline constexpr Size kTopSize{320, 400};            // the cover picture
inline constexpr Size kStripSize{320, 160};          // what is left below the cover: two rows of tiles
inline constexpr Size kTileSize{80, 80};
inline constexpr Size kCertifiedBadgeSize{71, 23};
inline constexpr Size kBrandBadgeSize{80, 20};
inline constexpr int kTileCount = 8;
inline constexpr int kTilesPerRow = kStripSize.width / kTileSize.width;

// Where each piece comes from and goes to (right and bottom exclusive).
inline constexpr Rect kPlacePicture{0, 80, 320, 560};         // source picture on the tall picture
inline constexpr Rect kHeaderStrip{0, 0, 320, 80};            // tall picture, filled with the logo pattern
inline constexpr Rect kTopPiece{0, 0, 320, 400};              // tall picture -> top piece
inline constexpr Rect kBottomStrip{0, 400, 320, 560};         // tall picture -> bottom strip
inline constexpr Rect kCertifiedBadgeRect{150, 340, 221, 363};  // on the top piece
inline constexpr Rect kBrandBadgeRect{224, 342, 304, 362};      // on the top piece
inline constexpr Point kWatermarkLine1{263, 132};             // on the bottom strip: the brand name
inline constexpr Point kWatermarkLine2{246, 144};             // on the bottom strip: the web host

inline constexpr Pixel kWatermarkColour = rgb(255, 0, 0);

constexpr Rect whole(Size size) { return {0, 0, size.width, size.height}; }

// Tile k (1 to 8) of the bottom strip: row (k - 1) / 4, column (k - 1) % 4, numbered left to right, top row
// first.
constexpr Rect tile_rect(int k) {
  const int row = (k - 1) / kTilesPerRow;
  const int column = (k - 1) % kTilesPerRow;
  return {column * kTileSize.width, row * kTileSize.height, (column + 1) * kTileSize.width,
          (row + 1) * kTileSize.height};
}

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
