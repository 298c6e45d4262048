// Bringing a picture to the source size with the program's own area-average filter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "pixels/image.h"

namespace tessary {

// Columns [left, right) of a picture.
struct Columns {
  std::int32_t left = 0;
  std::int32_t right = 0;
};

// The area-average filter of normalise() fed a few rows at a time, so that a picture can be brought to the
// source size while it is decoded without ever being held whole. Rows arrive top to bottom; after the last
// one, finish() gives exactly what normalise() gives for the whole picture. Memory: three accumulators as wide
// as one source row and the result.
class AreaAverager {
 public:
  // Throws Error when either size is one check_picture_size refuses. With `into`, the result is written there
  // (target.width * target.height pixels, rows one after another, each written once as its last source row
  // arrives) instead of into an Image of the averager's own, and finish() gives an empty Image.
  AreaAverager(Size source, Size target, Pixel* into = nullptr);
  // A part of the filter: only the target's columns [left, right) of target_columns, written into `into` (room
  // for the whole target; the other columns are not touched), from only the source columns source_columns(). The
  // parts over columns that cover the target, each fed the same rows, give exactly the whole filter's result;
  // each can run on a thread of its own.
  AreaAverager(Size source, Size target, Pixel* into, Columns target_columns);
  AreaAverager(const AreaAverager&) = delete;
  AreaAverager& operator=(const AreaAverager&) = delete;
  AreaAverager(AreaAverager&&) noexcept;
  AreaAverager& operator=(AreaAverager&&) noexcept;
  ~AreaAverager();

  // The source columns [left, right) this averager reads: all of them but for a part.
  Columns source_columns() const;

  // The next count source rows, the first at first_row (the row's pixel at source_columns().left) and each
  // stride_pixels pixels after the one before.
  // Rows past the source's last row, or rows after finish(), are a mistake of the caller (an assertion).
  void add_rows(const Pixel* first_row, std::int32_t count, std::ptrdiff_t stride_pixels);

  // The result, once every source row has arrived (an assertion); the averager is spent afterwards.
  Image finish();

  class Rows;  // where the rows go (normalise.cpp)

 private:
  std::unique_ptr<Rows> rows_;
};

// Stretches picture onto a new width x height surface, the aspect ratio not kept. Each destination pixel
// (x, y) covers the source area [x*sw/width, (x+1)*sw/width) x [y*sh/height, (y+1)*sh/height); each of its
// channels is the mean of the source pixels under it weighted by how much of each is covered, rounded to
// nearest (halves up). Computed in exact integers, so the result is the same everywhere: a 320x480 picture
// comes through unchanged, 640x960 gives the rounded mean of each 2x2 block, and smaller pictures are
// stretched up. The fourth byte of every result pixel is 0.
Image normalise(const Image& picture, std::int32_t width = 320, std::int32_t height = 480);

// normalise() of the region of picture (right and bottom exclusive), without copying it out first. Throws Error
// when the region is empty or not inside the picture.
Image normalise_region(const Image& picture, Rect region, Size target);

// Throws Error unless region is a non-empty rectangle inside a picture of this size.
void check_region(Rect region, Size picture);

}  // namespace tessary
