// Where a decoder puts its pixels, a band of rows at a time: the whole picture, or the area-average filter.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <memory>
#include <exception>
#include <thread>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "base/image.h"
#include "base/normalise.h"

namespace tessary::decode {

class PixelSink {
 public:
  // Before any pixels: the stored picture's size (already checked) and its EXIF orientation (1 when none).
  virtual void begin(std::int32_t width, std::int32_t height, int orientation) = 0;
  // Room for rows [y, y + count) of the stored picture, each exactly width pixels, one after another.
  virtual Pixel* band(std::int32_t y, std::int32_t count) = 0;
  // Those rows are in, as 0x00RRGGBB.
  virtual void band_done(std::int32_t y, std::int32_t count) = 0;
  // Whether the rows' fourth bytes must be 0; a sink that never reads them spares the decoder a pass.
  virtual bool needs_clear_fourth_byte() const { return true; }

 protected:
  ~PixelSink() = default;
};

// The whole stored picture, decoded straight into its surface.
class WholePicture final : public PixelSink {
 public:
  void begin(std::int32_t width, std::int32_t height, int orientation) override;
  Pixel* band(std::int32_t y, std::int32_t count) override;
  void band_done(std::int32_t, std::int32_t) override {}

  // The picture turned upright.
  Image upright() &&;

  Image picture;  // as stored
  int orientation = 1;
};

// Each band averaged as it comes, for a picture that is never held whole. Flips and turns commute exactly with
// area averaging (the coverage grid is the same read from either end, and along either axis), so the stored
// picture is averaged to the target, or to the target with its sides swapped when the orientation swaps them,
// and only the small result is turned.
//
// The averaging runs on a thread of its own beside the decoder: two band buffers go round, the decoder filling
// one while the averager reads the other. The thread belongs to this sink alone and is joined before it goes.
//
// With region_for, only a region of the upright picture is averaged: chosen from the upright size when the
// decoder has read it, mapped to the stored picture through the orientation, and taken from inside each band.
class AveragedPicture final : public PixelSink {
 public:
  explicit AveragedPicture(Size target, std::function<Rect(Size upright)> region_for = nullptr);
  AveragedPicture(const AveragedPicture&) = delete;
  AveragedPicture& operator=(const AveragedPicture&) = delete;
  ~AveragedPicture();

  void begin(std::int32_t width, std::int32_t height, int orientation) override;
  Pixel* band(std::int32_t y, std::int32_t count) override;
  void band_done(std::int32_t y, std::int32_t count) override;
  // The averager reads only the colour bytes.
  bool needs_clear_fourth_byte() const override { return false; }

  // The result, upright; the sink is spent afterwards.
  Image finish();

  Size size;  // the picture's own size, upright

 private:
  struct Band {
    PixelVector<Pixel> pixels;
    std::int32_t y = 0;  // the stored picture's row of its first row
    std::int32_t rows = 0;
    bool busy = false;  // handed to the averager and not yet done
  };
  void average_bands();
  void stop();

  const Size target_;
  const std::function<Rect(Size)> region_for_;
  Rect stored_;  // the rows and columns of the stored picture that are averaged
  std::int32_t stored_width_ = 0;
  int orientation_ = 1;
  std::optional<AreaAverager> averager_;

  std::array<Band, 2> bands_;
  size_t filling_ = 0;        // the band the decoder fills next
  std::deque<size_t> ready_;  // bands waiting for the averager, in row order
  bool no_more_ = false;
  std::exception_ptr failure_;  // what stopped the averager
  // The system's slim lock and condition variable, not the C++ library's: under Wine these wait on the
  // kernel's futexes, while the library's (over the threads library's events) make a server call each time.
  struct Signal;
  std::unique_ptr<Signal> signal_;
  std::thread worker_;
};

// Straight alpha laid over white, rounded to nearest; the result's fourth byte is 0.
void lay_over_white(Pixel* pixels, size_t count);

void clear_fourth_byte(Pixel* pixels, size_t count);

}  // namespace tessary::decode
