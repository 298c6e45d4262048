// A rectangle of a surface, read in place: a piece of a set saved straight from its sheet (the nine-grid's tiles
// are never cut out). Rows are `stride` pixels apart; the pixels stay the surface's, which must outlive the view.
#pragma once

#include <cstddef>

#include "pixels/image.h"

namespace tessary::pipeline {

struct PixelView {
  const Pixel* first = nullptr;  // the rectangle's top-left pixel
  Size size{};
  std::ptrdiff_t stride = 0;

  std::int32_t width() const { return size.width; }
  std::int32_t height() const { return size.height; }
  const Pixel* row(std::int32_t y) const { return first + static_cast<std::ptrdiff_t>(y) * stride; }
};

// The whole surface.
inline PixelView view_of(const Image& surface) { return {surface.data(), surface.size(), surface.width()}; }

// Its rectangle r, which lies inside it.
inline PixelView view_of(const Image& surface, Rect r) {
  return {surface.row(r.top) + r.left, {r.width(), r.height()}, surface.width()};
}

}  // namespace tessary::pipeline
