/*
 * Guards the size of picture surfaces and copies pixels between them in bulk. A new surface passes
 * the size check before its memory is allocated, so a refused size costs nothing. The copying and
 * tiling functions clip first and then work row by row without further bounds checks, so the row
 * loops rely on the clipped limits.
 */
#include "pixels/image.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>

#include "base/error.h"

namespace tessary {

// The limit is written out in words, as the message table has it.
static_assert(kMaxPixels == 200'000'000);

PictureTooLarge::PictureTooLarge(std::uint64_t width, std::uint64_t height)
    : Error(Msg::PictureTooLarge, width, height), width(width), height(height) {}

PictureTooLarge::PictureTooLarge(const std::wstring& name, std::uint64_t width, std::uint64_t height)
    : Error(Msg::PictureFileTooLarge, name, width, height),
      name(name),
      width(width),
      height(height) {}

void check_picture_size(std::int64_t width, std::int64_t height) {
  if (width < 1 || height < 1) {
    throw Error(Msg::PictureHasNoPixels, width, height);
  }
  // The limit itself passes: 20000 x 10000 is accepted, 20001 x 10000 throws. Both sides are known
  // to be positive here, so the casts to unsigned keep their values.
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPixels) {
    throw PictureTooLarge(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
  }
}

Image::Image(std::int32_t width, std::int32_t height) {
  check_picture_size(width, height);
  pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), kWhite);
  width_ = width;
  height_ = height;
}

void copy_rect(const Image& src, Rect src_rect, Image& dst, Rect dst_rect) {
  assert(src_rect.width() == dst_rect.width() && src_rect.height() == dst_rect.height());
  // Clip against both surfaces while keeping the two rectangles aligned.
  const std::int32_t dx = dst_rect.left - src_rect.left;
  const std::int32_t dy = dst_rect.top - src_rect.top;
  // Limits are in src coordinates; -dx is the src column that lands on dst column 0. Columns 0..9
  // sent to a left of -3 in a dst 5 wide give left 3 and right 8, filling dst columns 0..4.
  std::int32_t left = std::max({src_rect.left, 0, -dx});
  std::int32_t top = std::max({src_rect.top, 0, -dy});
  std::int32_t right = std::min({src_rect.right, src.width(), dst.width() - dx});
  std::int32_t bottom = std::min({src_rect.bottom, src.height(), dst.height() - dy});
  // Must come before the count, since a negative difference would turn into a huge size_t.
  if (left >= right || top >= bottom) return;
  const size_t count = static_cast<size_t>(right - left);
  for (std::int32_t y = top; y < bottom; ++y) {
    std::memcpy(dst.row(y + dy) + left + dx, src.row(y) + left, count * sizeof(Pixel));
  }
}

void fill_pattern(Image& dst, Rect area, const Image& pattern) {
  // An empty pattern has zero width and height, and the remainders below would divide by zero.
  if (pattern.empty()) return;
  const std::int32_t left = std::max(area.left, 0), right = std::min(area.right, dst.width());
  const std::int32_t top = std::max(area.top, 0), bottom = std::min(area.bottom, dst.height());
  for (std::int32_t y = top; y < bottom; ++y) {
    // The remainder uses dst's row, not the distance from area.top, so areas filled separately
    // join without a seam.
    const Pixel* source = pattern.row(y % pattern.height());
    Pixel* out = dst.row(y);
    for (std::int32_t x = left; x < right; ++x) out[x] = source[x % pattern.width()];
  }
}

}  // namespace tessary
