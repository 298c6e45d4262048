// Where a decoder puts its pixels, a band of rows at a time: the whole picture, or the area-average filter.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <exception>
#include <thread>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "pixels/image.h"
#include "pixels/normalise.h"

namespace tessary::decode {

class PixelSink {
 public:
  // Asked by a reader that can decode a picture reduced as it decodes (libjpeg's DCT scaling), before begin, with
  // the stored picture's size: the size the sink takes it at, in eighths of each side, 8 (as stored) down to 1.
  // begin is then given the reduced size (each side times eighths / 8, rounded up).
  virtual int eighths_for(std::int32_t /*width*/, std::int32_t /*height*/) { return 8; }
  // Before any pixels: the stored picture's size (already checked) and its EXIF orientation (1 when none).
  virtual void begin(std::int32_t width, std::int32_t height, int orientation) = 0;
  // Room for rows [y, y + count) of the stored picture, each exactly width pixels, one after another.
  virtual Pixel* band(std::int32_t y, std::int32_t count) = 0;
  // Those rows are in, as 0x00RRGGBB.
  virtual void band_done(std::int32_t y, std::int32_t count) = 0;
  // Whether the rows' fourth bytes must be 0; a sink that never reads them spares the decoder a pass.
  virtual bool needs_clear_fourth_byte() const { return true; }
  // After begin: the columns [left, right) of the stored picture that the sink reads, when not all of them.
  virtual std::optional<Columns> columns_read() const { return std::nullopt; }
  // Called by a reader that decodes only some columns, after begin and before the first band: from then on each
  // row holds only the stored picture's columns [left, right), which include columns_read().
  virtual void columns_given(Columns) {}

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
// one while the averager reads the other. Under a thread allowance of one (base/processors.h: a batch with a
// worker on every processor, where that thread would only take turns with the decoder) the decoding thread
// averages each band itself as it is done, into the same result. A large target (averaging_parts) is averaged in parts of its columns,
// each on a thread of its own reading every band; a band goes back to the decoder when every part is done with
// it. The threads belong to this sink alone and are joined before it goes; each part writes only its columns.
//
// With region_for, only a region of the upright picture is averaged: chosen from the upright size when the
// decoder has read it, mapped to the stored picture through the orientation, and taken from inside each band
// (a reader may decode only its columns).
//
// With `into`, the result goes there (target.width * target.height pixels, rows one after another: the decoder
// process's exchange) instead of into an Image: straight from the averager when the picture needs no turn, else
// turned and copied.
//
// With rows_done as well, the result's first rows are handed on as they are finished: rows_done(n) is called, n
// counting up, each time the first n rows of the result `into` holds are written and will not change (for a
// picture stored upright; a turned one's rows are all written at once, when it is finished). It is called on
// the thread that averages (an averager's, under the sink's lock, or the decoding thread when it averages each
// band itself), so the calls come one at a time and in order.
class AveragedPicture final : public PixelSink {
 public:
  explicit AveragedPicture(Size target, std::function<Rect(Size upright)> region_for = nullptr,
                           Pixel* into = nullptr, std::function<void(std::int32_t rows)> rows_done = nullptr);
  AveragedPicture(const AveragedPicture&) = delete;
  AveragedPicture& operator=(const AveragedPicture&) = delete;
  ~AveragedPicture();

  void begin(std::int32_t width, std::int32_t height, int orientation) override;
  Pixel* band(std::int32_t y, std::int32_t count) override;
  void band_done(std::int32_t y, std::int32_t count) override;
  // The averager reads only the colour bytes.
  bool needs_clear_fourth_byte() const override { return false; }
  std::optional<Columns> columns_read() const override;
  void columns_given(Columns given) override;

  // The result, upright (empty when it went `into`); the sink is spent afterwards.
  Image finish();

  Size size;  // the picture's own size, upright

 private:
  struct Band {
    PixelVector<Pixel> pixels;
    std::int32_t y = 0;  // the stored picture's row of its first row
    std::int32_t rows = 0;
    size_t parts_left = 0;  // handed to the averagers, and this many parts not yet done with it
  };
  void average_bands(size_t part);
  // The band's rows and columns that the averager's part reads, added to it.
  void average_band(AreaAverager& averager, const Band& band);
  void stop();

  // The result's rows finished once the stored rows before `end` are averaged: those whose last source row is
  // among them.
  std::int32_t rows_finished_by(std::int32_t end) const;
  // rows_done with those rows, when more are finished than were handed on.
  void hand_rows_finished_by(std::int32_t end);

  const Size target_;
  const std::function<Rect(Size)> region_for_;
  Pixel* const into_;
  const std::function<void(std::int32_t)> rows_done_;
  bool hands_rows_ = false;  // into_ is written straight, so rows can be handed on as they are finished
  std::int32_t rows_handed_ = 0;
  Rect stored_;  // the rows and columns of the stored picture that are averaged
  std::int32_t stored_width_ = 0;
  Columns given_{};  // the stored picture's columns the band rows hold
  int orientation_ = 1;
  Image result_;              // the averagers' result, unless they write straight into `into`
  std::vector<AreaAverager> averagers_;  // one a part, each only its part's columns

  std::array<Band, 2> bands_;
  size_t filling_ = 0;         // the band the decoder fills next
  std::uint64_t handed_ = 0;   // bands handed to the averagers so far; band n is bands_[n % 2]
  bool no_more_ = false;
  std::exception_ptr failure_;  // what stopped an averager
  // The system's slim lock and condition variable, not the C++ library's: under Wine these wait on the
  // kernel's futexes, while the library's (over the threads library's events) make a server call each time.
  struct Signal;
  std::unique_ptr<Signal> signal_;
  std::vector<std::thread> workers_;  // one a part, none when the decoding thread averages
  bool in_thread_ = false;            // the decoding thread averages each band as it is done
};

// How many parts of its columns a target is averaged in, each on a thread: one for the small targets (the wall at
// x1 and x2), more for the larger ones (up to four, and no more than the thread allowance, base/processors.h).
size_t averaging_parts(Size target);

// Straight alpha laid over white, rounded to nearest; the result's fourth byte is 0.
void lay_over_white(Pixel* pixels, size_t count);

void clear_fourth_byte(Pixel* pixels, size_t count);

}  // namespace tessary::decode
