// The photo wall's geometry: every size, rectangle and text position of the pipeline.
//
// A phone profile page shows a 320x400 cover picture above two rows of four 80x80 thumbnails. The program
// cuts one 320x480 picture, topped by an 80-pixel header strip, into that cover (the top piece) and eight
// tiles, so that they continue one another on the page. No other code repeats these numbers.
#pragma once

#include "pixels/image.h"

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

// The pieces fit together.
static_assert(kPlacePicture.width() == kSourceSize.width && kPlacePicture.height() == kSourceSize.height);
static_assert(kHeaderStrip.width() == kHeaderSize.width && kHeaderStrip.height() == kHeaderSize.height);
static_assert(kHeaderSize.height + kSourceSize.height == kTallSize.height);
static_assert(kTopPiece.height() + kBottomStrip.height() == kTallSize.height);
static_assert(kTopPiece.width() == kTopSize.width && kTopPiece.height() == kTopSize.height);
static_assert(kBottomStrip.width() == kStripSize.width && kBottomStrip.height() == kStripSize.height);
static_assert(kCertifiedBadgeRect.width() == kCertifiedBadgeSize.width &&
              kCertifiedBadgeRect.height() == kCertifiedBadgeSize.height);
static_assert(kBrandBadgeRect.width() == kBrandBadgeSize.width && kBrandBadgeRect.height() == kBrandBadgeSize.height);
static_assert(tile_rect(kTileCount).right == kStripSize.width && tile_rect(kTileCount).bottom == kStripSize.height);

}  // namespace tessary::pipeline
