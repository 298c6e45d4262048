// The program's picture surfaces: 32 bits per pixel, rows top-down, no padding.
//
// A pixel is 0x00RRGGBB, so its bytes in memory are B, G, R, 0: exactly a 32-bpp DIB row, which lets a
// surface go to GDI (StretchDIBits) and into a Windows bitmap file without conversion. New pixels are white.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "pixels/pixel_memory.h"

namespace tessary {

using Pixel = std::uint32_t;
inline constexpr Pixel kWhite = 0x00FFFFFF;
inline constexpr Pixel rgb(unsigned r, unsigned g, unsigned b) { return (r << 16) | (g << 8) | b; }
inline constexpr unsigned red(Pixel p) { return (p >> 16) & 0xFF; }
inline constexpr unsigned green(Pixel p) { return (p >> 8) & 0xFF; }
inline constexpr unsigned blue(Pixel p) { return p & 0xFF; }

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const Size&) const = default;
};

// Right and bottom are exclusive.
struct Rect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  constexpr std::int32_t width() const { return right - left; }
  constexpr std::int32_t height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

// The largest picture the program takes in: 200 million pixels (800 MB of pixels), the largest photos phones
// make (16320 x 12240 and the like) and a little more, and low enough that a file declaring 65500 x 65500 is
// refused before anything is allocated.
inline constexpr std::uint64_t kMaxPixels = 200'000'000;

// A picture over kMaxPixels: "The picture is too large (W x H pixels; at most 200 million)", or for a file
// 'The picture file "NAME" is too large (...)'. Its size travels with it, so that a caller that words its own
// errors (a paste) can keep this one.
class PictureTooLarge : public Error {
 public:
  PictureTooLarge(std::uint64_t width, std::uint64_t height);
  PictureTooLarge(const std::wstring& name, std::uint64_t width, std::uint64_t height);
  std::wstring name;  // empty: no file
  std::uint64_t width, height;
};

// Throws Error unless 1 <= width, 1 <= height, and PictureTooLarge unless width * height <= kMaxPixels
// (computed in 64 bits).
void check_picture_size(std::int64_t width, std::int64_t height);

class Image {
 public:
  Image() = default;
  Image(std::int32_t width, std::int32_t height);  // white; throws Error for a size check_picture_size refuses

  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  Size size() const { return {width_, height_}; }
  bool empty() const { return pixels_.empty(); }
  Rect bounds() const { return {0, 0, width_, height_}; }

  Pixel* row(std::int32_t y) { return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_); }
  const Pixel* row(std::int32_t y) const {
    return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
  }
  Pixel& at(std::int32_t x, std::int32_t y) { return row(y)[x]; }
  Pixel at(std::int32_t x, std::int32_t y) const { return row(y)[x]; }
  Pixel* data() { return pixels_.data(); }
  const Pixel* data() const { return pixels_.data(); }

  bool operator==(const Image&) const = default;

 private:
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  PixelVector<Pixel> pixels_;
};

// Copies src_rect of src onto dst_rect of dst. Both rectangles have the same size (copies never scale);
// whatever falls outside either surface is clipped.
void copy_rect(const Image& src, Rect src_rect, Image& dst, Rect dst_rect);

// Fills area of dst with pattern repeated from dst's origin: pixel (x, y) takes pattern pixel
// (x mod pattern width, y mod pattern height). The pattern is not scaled.
void fill_pattern(Image& dst, Rect area, const Image& pattern);

}  // namespace tessary
