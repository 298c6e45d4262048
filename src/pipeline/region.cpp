/*
 * Picks the kind of region without needing the picture's size, then turns it into pixels once that
 * size is known.
 */
#include "pipeline/region.h"

#include "pixels/frame.h"

namespace tessary::pipeline {

decode::PictureRegion set_region(const Layout& layout, Fit fit, const std::optional<Rect>& placed) {
  using Kind = decode::PictureRegion::Kind;
  // Tested before placed, so a squashed set ignores a frame placed by hand.
  if (!layout.always_framed && fit == Fit::Squash) return {Kind::Whole};
  if (placed) return {Kind::Given, *placed};
  return {layout.frame == FrameShape::Square ? Kind::LargestSquare : Kind::LargestFrame};
}

Rect region_rectangle(const decode::PictureRegion& region, Size picture) {
  using Kind = decode::PictureRegion::Kind;
  switch (region.kind) {
    // Returned as it stands, with no clipping to picture.
    case Kind::Given: return region.given;
    case Kind::LargestFrame: return largest_frame(picture);
    case Kind::LargestSquare: return largest_square(picture);
    case Kind::Whole: break;
  }
  return {0, 0, picture.width, picture.height};
}

}  // namespace tessary::pipeline
