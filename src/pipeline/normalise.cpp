// The area-average filter, one pass over the source rows.
//
// Coordinates are scaled so that every overlap is a whole number: along x a source pixel i spans
// [i*W, (i+1)*W) and a destination pixel x spans [x*sw, (x+1)*sw) (W the destination width, sw the source's),
// and likewise along y with H and sh. A destination pixel then covers sw*sh scaled units and its value is
// sum(source * x-overlap * y-overlap) / (sw*sh).
//
// The filter works column-wise first. For the destination row being built, every source row that overlaps it is
// added, per byte, into an accumulator as wide as the source row: a row lying wholly inside the destination row
// (overlap H, the usual case when shrinking) is added without a multiply into `whole_`, a row crossing its top or
// bottom edge is added with its overlap as weight into `partial_`. The hot loop is thus a flat widening add over
// the row's bytes, which the compiler vectorises. When the destination row is complete, its columns
// (whole*H + partial) are reduced along x the same way: columns wholly inside a destination pixel are summed and
// multiplied once by W, the two edge columns are weighted. That reduction runs once per destination row.
#include "pipeline/normalise.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tessary::pipeline {
namespace {

// Bytes of one pixel in memory: B, G, R and the unused fourth byte.
constexpr size_t kBytes = 4;

// `whole_` holds per byte a sum of at most kFoldRows rows of values up to 255: 255 * 2^24 < 2^32.
constexpr std::int64_t kFoldRows = std::int64_t{1} << 24;

class AreaAverage {
 public:
  AreaAverage(const Image& source, Image& target)
      : source_(source),
        target_(target),
        sw_(source.width()),
        sh_(source.height()),
        w_(target.width()),
        h_(target.height()),
        whole_(static_cast<size_t>(sw_) * kBytes, 0),
        partial_(static_cast<size_t>(sw_) * kBytes, 0) {}

  void run() {
    std::int64_t y_out = 0;
    std::int64_t whole_rows = 0;
    for (std::int64_t y = 0; y < sh_ && y_out < h_; ++y) {
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(source_.row(static_cast<std::int32_t>(y)));
      const std::int64_t s0 = y * h_, s1 = s0 + h_;
      for (;;) {
        const std::int64_t d0 = y_out * sh_, d1 = d0 + sh_;
        const std::int64_t overlap = std::min(s1, d1) - std::max(s0, d0);
        if (overlap == h_) {
          add_whole(bytes);
          if (++whole_rows == kFoldRows) {
            fold_whole();
            whole_rows = 0;
          }
        } else {
          add_partial(bytes, static_cast<std::uint64_t>(overlap));
        }
        if (d1 > s1) break;  // the destination row goes on into the next source row
        finish_row(static_cast<std::int32_t>(y_out));
        whole_rows = 0;
        ++y_out;
        if (d1 == s1 || y_out == h_) break;
      }
    }
  }

 private:
  void add_whole(const std::uint8_t* bytes) {
    std::uint32_t* acc = whole_.data();
    const size_t n = whole_.size();
    for (size_t i = 0; i < n; ++i) acc[i] += bytes[i];
  }

  void add_partial(const std::uint8_t* bytes, std::uint64_t weight) {
    std::uint64_t* acc = partial_.data();
    const size_t n = partial_.size();
    for (size_t i = 0; i < n; ++i) acc[i] += bytes[i] * weight;
  }

  void fold_whole() {
    const auto h = static_cast<std::uint64_t>(h_);
    for (size_t i = 0; i < whole_.size(); ++i) partial_[i] += whole_[i] * h;
    std::fill(whole_.begin(), whole_.end(), 0u);
  }

  // Column i's total for one channel: every source row's value times its y-overlap.
  std::uint64_t column(std::int64_t i, size_t channel) const {
    const size_t k = static_cast<size_t>(i) * kBytes + channel;
    return whole_[k] * static_cast<std::uint64_t>(h_) + partial_[k];
  }

  void finish_row(std::int32_t y_out) {
    const std::uint64_t area = static_cast<std::uint64_t>(sw_) * static_cast<std::uint64_t>(sh_);
    Pixel* out = target_.row(y_out);
    for (std::int64_t x = 0; x < w_; ++x) {
      const std::int64_t d0 = x * sw_, d1 = d0 + sw_;
      const std::int64_t first = d0 / w_, last = (d1 - 1) / w_;  // source columns touched, inclusive
      Pixel pixel = 0;
      for (size_t channel = 0; channel < 3; ++channel) {
        std::uint64_t sum;
        if (first == last) {
          sum = column(first, channel) * static_cast<std::uint64_t>(sw_);
        } else {
          std::uint64_t inner = 0;
          for (std::int64_t i = first + 1; i < last; ++i) inner += column(i, channel);
          sum = inner * static_cast<std::uint64_t>(w_) +
                column(first, channel) * static_cast<std::uint64_t>((first + 1) * w_ - d0) +
                column(last, channel) * static_cast<std::uint64_t>(d1 - last * w_);
        }
        const std::uint64_t value = (2 * sum + area) / (2 * area);
        pixel |= static_cast<Pixel>(value) << (8 * channel);
      }
      out[x] = pixel;
    }
    std::fill(whole_.begin(), whole_.end(), 0u);
    std::fill(partial_.begin(), partial_.end(), 0u);
  }

  const Image& source_;
  Image& target_;
  const std::int64_t sw_, sh_, w_, h_;
  std::vector<std::uint32_t> whole_;
  std::vector<std::uint64_t> partial_;
};

}  // namespace

Image normalise(const Image& picture, std::int32_t width, std::int32_t height) {
  check_picture_size(picture.width(), picture.height());
  Image result(width, height);
  if (picture.size() == result.size()) {
    for (std::int32_t y = 0; y < height; ++y) {
      const Pixel* in = picture.row(y);
      Pixel* out = result.row(y);
      for (std::int32_t x = 0; x < width; ++x) out[x] = in[x] & 0x00FFFFFF;
    }
    return result;
  }
  AreaAverage(picture, result).run();
  return result;
}

}  // namespace tessary::pipeline
