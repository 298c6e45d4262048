/*
 * Receives a decoded picture: begin fixes its size, band lends memory for some rows, and band_done
 * follows once they are filled. One sink stores every row; the other refills a single band buffer
 * and feeds an averager. Both turn the picture upright only at the end.
 */
#include "pipeline/pixel_sink.h"

#include <utility>

#include "pipeline/decode.h"

namespace tessary::pipeline {

void WholePicture::begin(std::int32_t width, std::int32_t height, int orientation) {
  picture = Image(width, height);
  this->orientation = orientation;
}

Pixel* WholePicture::band(std::int32_t y, std::int32_t) { return picture.row(y); }

Image WholePicture::upright() && { return apply_orientation(std::move(picture), orientation); }

void AveragedPicture::begin(std::int32_t width, std::int32_t height, int orientation) {
  const bool swaps_sides = orientation >= 5 && orientation <= 8;
  // Averaging runs on rows as stored, before turning, so orientations 5 to 8 need the target's
  // sides swapped: 320x480 upright is averaged to 480x320.
  averager_.emplace(Size{width, height}, swaps_sides ? Size{target_.height, target_.width} : target_);
  size = swaps_sides ? Size{height, width} : Size{width, height};
  stored_width_ = width;
  orientation_ = orientation;
}

Pixel* AveragedPicture::band(std::int32_t, std::int32_t count) {
  band_.resize(static_cast<size_t>(stored_width_) * static_cast<size_t>(count));
  return band_.data();
}

void AveragedPicture::band_done(std::int32_t, std::int32_t count) {
  averager_->add_rows(band_.data(), count, stored_width_);
}

Image AveragedPicture::finish() {
  band_ = {};
  return apply_orientation(averager_->finish(), orientation_);
}

void lay_over_white(Pixel* p, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const unsigned a = p[i] >> 24;
    Pixel out = 0;
    for (unsigned shift = 0; shift < 24; shift += 8) {
      const unsigned c = (p[i] >> shift) & 0xFF;
      // Adding 127 rounds to nearest: c = 100, a = 128 gives 45312 / 255 = 177.
      out |= ((c * a + 255 * (255 - a) + 127) / 255) << shift;
    }
    p[i] = out;
  }
}

void clear_fourth_byte(Pixel* p, size_t count) {
  for (size_t i = 0; i < count; ++i) p[i] &= 0x00FFFFFF;
}

}  // namespace tessary::pipeline
