// The area-average filter, one pass over the source rows as they arrive.
//
// Coordinates are scaled so that every overlap is a whole number: along x a source pixel i spans
// [i*W, (i+1)*W) and a destination pixel x spans [x*sw, (x+1)*sw) (W the destination width, sw the source's),
// and likewise along y with H and sh. A destination pixel then covers sw*sh scaled units and its value is
// sum(source * x-overlap * y-overlap) / (sw*sh).
//
// The filter works column-wise first. For the destination row being built, every source row that overlaps it is
// added, per byte, into an accumulator as wide as the source row: a row lying wholly inside the destination row
// (overlap H, the usual case when shrinking) is added without a multiply into 16-bit `whole_`, a row crossing its
// top or bottom edge is added with its overlap as weight into `partial_`. The hot loop is thus a flat widening
// add of bytes into 16-bit lanes, eight per SSE2 register, which the compiler vectorises; 16-bit lanes halve the
// accumulator traffic of 32-bit ones. When the destination row is complete, its columns (whole*H + partial) are
// reduced along x the same way: columns wholly inside a destination pixel are summed and multiplied once by W,
// the two edge columns are weighted. That reduction runs once per destination row.
//
// A part of the filter (a range of destination columns, for a large target averaged on several threads) keeps
// accumulators for the source columns under its destination columns only. A source column under the edge
// between two parts is summed by both, to the same totals, so each destination pixel is computed as the whole
// filter computes it. The rows' y-bookkeeping is the same in every part.
//
// Bounds: a column's total for one destination row is at most 255*sh (the overlaps of its source rows add up to
// sh). `partial_` is 32 bits wide when that fits, which is every picture up to 16.8 million rows high, and 64
// bits otherwise; `whole_` is folded into `partial_` every 257 rows (255 * 257 = 65535).
#include "pixels/normalise.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"

namespace tessary {
namespace {

// Bytes of one pixel in memory: B, G, R and the unused fourth byte.
constexpr size_t kBytes = 4;

// `whole_` holds per byte a sum of at most kFoldRows values up to 255.
constexpr std::int64_t kFoldRows = 257;

}  // namespace

// Where the rows go: straight into the result when the sizes agree, else into the filter.
class AreaAverager::Rows {
 public:
  // The result's columns [columns.left, columns.right) go to `into` (target's pixels, rows one after another) when
  // given, else into an Image of its own (then all columns).
  Rows(Size source, Size target, Pixel* into, Columns columns)
      : source_(source), target_(target), columns_(columns),
        result_(into != nullptr ? Image() : Image(target.width, target.height)),
        out_(into != nullptr ? into : result_.data()) {
    assert((into != nullptr || (columns.left == 0 && columns.right == target.width)) &&
           "an averager of some columns writes into a result it is given");
  }
  virtual ~Rows() = default;

  void add(const Pixel* row) {
    add_row(row);
    ++next_;
  }
  bool complete() const { return next_ == source_.height; }
  std::int32_t remaining() const { return source_.height - next_; }
  Image take_result() { return std::move(result_); }
  // The source columns the rows given start at and cover.
  virtual Columns source_columns() const = 0;

 protected:
  // Source row next_, from its column source_columns().left.
  virtual void add_row(const Pixel* row) = 0;
  // Row y of the result, from the first column written.
  Pixel* result_row(std::int32_t y) {
    return out_ + static_cast<size_t>(y) * static_cast<size_t>(target_.width) + static_cast<size_t>(columns_.left);
  }

  const Size source_, target_;
  const Columns columns_;  // of the result
  std::int32_t next_ = 0;

 private:
  Image result_;  // empty when the result goes elsewhere
  Pixel* const out_;
};

namespace {

// A picture already of the target size comes through as it is, its fourth bytes cleared.
class CopyRows final : public AreaAverager::Rows {
 public:
  using Rows::Rows;

 private:
  Columns source_columns() const override { return columns_; }
  void add_row(const Pixel* row) override {
    Pixel* out = result_row(next_);
    for (std::int32_t x = 0; x < columns_.right - columns_.left; ++x) out[x] = row[x] & 0x00FFFFFF;
  }
};

// A destination channel is (2*sum + area) / (2*area) rounded down: its weighted sum's mean, halves up. The
// divisor is the same for every pixel of a picture, so the division is a multiply and a shift by its rounded-up
// reciprocal (Granlund and Montgomery's method): with n < 2^N and 2^(l-1) < d <= 2^l, m = floor(2^(N+l)/d) + 1
// gives floor(n/d) = floor(n*m / 2^(N+l)) for every such n, since m*d exceeds 2^(N+l) by at most d <= 2^l and
// so n*m / 2^(N+l) exceeds n/d by less than 1/d. A sum is at most 255*area, so n < 511*area + 1; area is at most
// kMaxPixels, which keeps N at 37 bits and m under 2^39, and n*m in 128 bits.
class RoundedMean {
 public:
  explicit RoundedMean(std::uint64_t area) : area_(area) {
    const std::uint64_t d = 2 * area;
    const int n_bits = std::bit_width(511 * area + 1);
    const int l = std::bit_width(d - 1);  // 2^(l-1) < d <= 2^l; 0 for d = 1, which never happens (d >= 2)
    shift_ = n_bits + l;
    assert(shift_ < 127 && n_bits <= 62);
    multiplier_ = static_cast<std::uint64_t>(((static_cast<unsigned __int128>(1) << shift_) / d) + 1);
  }
  std::uint64_t of(std::uint64_t sum) const {
    const std::uint64_t n = 2 * sum + area_;
    return static_cast<std::uint64_t>((static_cast<unsigned __int128>(n) * multiplier_) >> shift_);
  }

 private:
  std::uint64_t area_;
  std::uint64_t multiplier_ = 0;
  int shift_ = 0;
};

template <typename Partial>
class AverageRows final : public AreaAverager::Rows {
 public:
  AverageRows(Size source, Size target, Pixel* into, Columns columns)
      : Rows(source, target, into, columns),
        sw_(source.width),
        sh_(source.height),
        w_(target.width),
        h_(target.height),
        spans_(spans_for(sw_, w_, columns)),
        read_(read_columns(spans_)),
        whole_(width_read() * kBytes, 0),
        partial_(width_read() * kBytes, 0),
        total_(width_read() * kBytes, 0) {}

  Columns source_columns() const override { return read_; }

 private:
  void add_row(const Pixel* row) override {
    if (y_out_ == h_) return;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(row);
    const std::int64_t y = next_;
    const std::int64_t s0 = y * h_, s1 = s0 + h_;
    for (;;) {
      const std::int64_t d0 = y_out_ * sh_, d1 = d0 + sh_;
      const std::int64_t overlap = std::min(s1, d1) - std::max(s0, d0);
      if (overlap == h_) {
        add_whole(bytes);
        if (++whole_rows_ == kFoldRows) {
          fold_whole();
          whole_rows_ = 0;
        }
      } else {
        add_partial(bytes, static_cast<Partial>(overlap));
      }
      if (d1 > s1) break;  // the destination row goes on into the next source row
      finish_row(static_cast<std::int32_t>(y_out_));
      whole_rows_ = 0;
      ++y_out_;
      if (d1 == s1 || y_out_ == h_) break;
    }
  }

  void add_whole(const std::uint8_t* __restrict bytes) {
    std::uint16_t* __restrict acc = whole_.data();
    const size_t n = whole_.size();
    for (size_t i = 0; i < n; ++i) acc[i] = static_cast<std::uint16_t>(acc[i] + bytes[i]);
  }

  void add_partial(const std::uint8_t* __restrict bytes, Partial weight) {
    Partial* __restrict acc = partial_.data();
    const size_t n = partial_.size();
    for (size_t i = 0; i < n; ++i) acc[i] += bytes[i] * weight;
  }

  void fold_whole() {
    const auto h = static_cast<Partial>(h_);
    for (size_t i = 0; i < whole_.size(); ++i) partial_[i] += whole_[i] * h;
    std::fill(whole_.begin(), whole_.end(), std::uint16_t{0});
  }

  void finish_row(std::int32_t y_out) {
    // Every column's total for this destination row: each source row's value times its y-overlap. The
    // accumulators are cleared in the same pass, ready for the next destination row.
    {
      const auto h = static_cast<Partial>(h_);
      std::uint16_t* __restrict whole = whole_.data();
      Partial* __restrict partial = partial_.data();
      Partial* __restrict total = total_.data();
      for (size_t i = 0; i < total_.size(); ++i) {
        total[i] = whole[i] * h + partial[i];
        whole[i] = 0;
        partial[i] = 0;
      }
    }
    const auto column = [&](std::int64_t i) { return total_.data() + static_cast<size_t>(i - read_.left) * kBytes; };
    Pixel* out = result_row(y_out);
    const std::int64_t written = columns_.right - columns_.left;
    for (std::int64_t x = 0; x < written; ++x) {
      const Span& span = spans_[static_cast<size_t>(x)];
      std::uint64_t sum[3];
      if (span.first == span.last) {
        for (size_t c = 0; c < 3; ++c) sum[c] = static_cast<std::uint64_t>(column(span.first)[c]) * static_cast<std::uint64_t>(sw_);
      } else {
        std::uint64_t inner[3] = {0, 0, 0};
        for (std::int64_t i = span.first + 1; i < span.last; ++i) {
          const Partial* p = column(i);
          inner[0] += p[0];
          inner[1] += p[1];
          inner[2] += p[2];
        }
        for (size_t c = 0; c < 3; ++c) {
          sum[c] = inner[c] * static_cast<std::uint64_t>(w_) + column(span.first)[c] * span.first_weight +
                   column(span.last)[c] * span.last_weight;
        }
      }
      Pixel pixel = 0;
      for (size_t c = 0; c < 3; ++c) pixel |= static_cast<Pixel>(rounded_mean_.of(sum[c])) << (8 * c);
      out[x] = pixel;
    }
  }

  // The source columns destination column x touches (inclusive) and the overlaps of the two edge ones; the
  // same for every row, so worked out once, for the columns written (from the first).
  struct Span {
    std::int64_t first = 0, last = 0;
    std::uint64_t first_weight = 0, last_weight = 0;
  };
  static std::vector<Span> spans_for(std::int64_t sw, std::int64_t w, Columns columns) {
    std::vector<Span> spans(static_cast<size_t>(columns.right - columns.left));
    for (std::int64_t x = columns.left; x < columns.right; ++x) {
      const std::int64_t d0 = x * sw, d1 = d0 + sw;
      Span& span = spans[static_cast<size_t>(x - columns.left)];
      span.first = d0 / w;
      span.last = (d1 - 1) / w;
      span.first_weight = static_cast<std::uint64_t>((span.first + 1) * w - d0);
      span.last_weight = static_cast<std::uint64_t>(d1 - span.last * w);
    }
    return spans;
  }
  // The source columns those touch.
  static Columns read_columns(const std::vector<Span>& spans) {
    return {static_cast<std::int32_t>(spans.front().first), static_cast<std::int32_t>(spans.back().last + 1)};
  }
  size_t width_read() const { return static_cast<size_t>(read_.right - read_.left); }

  const std::int64_t sw_, sh_, w_, h_;
  const RoundedMean rounded_mean_{static_cast<std::uint64_t>(sw_) * static_cast<std::uint64_t>(sh_)};
  const std::vector<Span> spans_;
  const Columns read_;
  std::int64_t y_out_ = 0;       // the destination row being built
  std::int64_t whole_rows_ = 0;  // rows added into whole_ since it was last folded or cleared
  std::vector<std::uint16_t> whole_;
  std::vector<Partial> partial_;
  std::vector<Partial> total_;
};

std::unique_ptr<AreaAverager::Rows> rows_for(Size source, Size target, Pixel* into, Columns columns) {
  check_picture_size(source.width, source.height);
  check_picture_size(target.width, target.height);
  assert(0 <= columns.left && columns.left < columns.right && columns.right <= target.width &&
         "an averager of no columns, or of columns outside the target");
  if (source == target) return std::make_unique<CopyRows>(source, target, into, columns);
  // A column's total for one destination row is at most 255 * source height.
  if (255 * static_cast<std::uint64_t>(source.height) <= 0xFFFFFFFFu)
    return std::make_unique<AverageRows<std::uint32_t>>(source, target, into, columns);
  return std::make_unique<AverageRows<std::uint64_t>>(source, target, into, columns);
}

}  // namespace

AreaAverager::AreaAverager(Size source, Size target, Pixel* into)
    : rows_(rows_for(source, target, into, {0, target.width})) {}
AreaAverager::AreaAverager(Size source, Size target, Pixel* into, Columns target_columns)
    : rows_(rows_for(source, target, into, target_columns)) {}

Columns AreaAverager::source_columns() const { return rows_->source_columns(); }
AreaAverager::AreaAverager(AreaAverager&&) noexcept = default;
AreaAverager& AreaAverager::operator=(AreaAverager&&) noexcept = default;
AreaAverager::~AreaAverager() = default;

void AreaAverager::add_rows(const Pixel* first_row, std::int32_t count, std::ptrdiff_t stride_pixels) {
  assert(rows_ && "the area-average filter was given rows after its result was taken");
  assert(count >= 0 && count <= rows_->remaining() && "the area-average filter was given more rows than are left");
  for (std::int32_t r = 0; r < count; ++r) rows_->add(first_row + r * stride_pixels);
}

Image AreaAverager::finish() {
  assert(rows_ && "the area-average filter's result was taken twice");
  assert(rows_->complete() && "the area-average filter was given too few rows");
  Image result = rows_->take_result();
  rows_.reset();
  return result;
}

Image normalise(const Image& picture, std::int32_t width, std::int32_t height) {
  check_picture_size(picture.width(), picture.height());
  AreaAverager averager(picture.size(), {width, height});
  averager.add_rows(picture.data(), picture.height(), picture.width());
  return averager.finish();
}

void check_region(Rect region, Size picture) {
  if (region.left < 0 || region.top < 0 || region.right > picture.width || region.bottom > picture.height ||
      region.width() < 1 || region.height() < 1) {
    throw Error(Msg::RegionOutsidePicture, region.left, region.top, region.right, region.bottom, picture.width,
                picture.height);
  }
}

Image normalise_region(const Image& picture, Rect region, Size target) {
  check_region(region, picture.size());
  AreaAverager averager({region.width(), region.height()}, target);
  averager.add_rows(picture.row(region.top) + region.left, region.height(), picture.width());
  return averager.finish();
}

}  // namespace tessary
