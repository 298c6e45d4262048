#include "decode/pixel_sink.h"

#include <windows.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

#include "base/processors.h"
#include "decode/decode.h"
#include "pixels/frame.h"

namespace tessary::decode {

void WholePicture::begin(std::int32_t width, std::int32_t height, int orientation) {
  picture = Image(width, height);
  this->orientation = orientation;
}

// Points straight into the picture, so rows are decoded in place without a copy.
Pixel* WholePicture::band(std::int32_t y, std::int32_t) { return picture.row(y); }

// Moves the pixels out, so it can be called once, on a sink that is no longer needed.
Image WholePicture::upright() && { return apply_orientation(std::move(picture), orientation); }

struct AveragedPicture::Signal {
  SRWLOCK lock = SRWLOCK_INIT;
  CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;

  // Holds the lock for a scope.
  class Hold {
   public:
    explicit Hold(Signal& signal) : signal_(signal) { AcquireSRWLockExclusive(&signal_.lock); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() { ReleaseSRWLockExclusive(&signal_.lock); }
    // Waits, the lock given up meanwhile, until done() holds.
    template <typename Done>
    void wait_until(Done done) {
      while (!done()) SleepConditionVariableSRW(&signal_.changed, &signal_.lock, INFINITE, 0);
    }

   private:
    Signal& signal_;
  };

  // Wakes all waiters because the reader and the workers wait for different conditions on the same
  // variable; waking one could pick a thread that cannot go on.
  void notify() { WakeAllConditionVariable(&changed); }
};

AveragedPicture::AveragedPicture(Size target, std::function<Rect(Size)> region_for, Pixel* into,
                                 std::function<void(std::int32_t)> rows_done)
    : target_(target),
      region_for_(std::move(region_for)),
      into_(into),
      rows_done_(std::move(rows_done)),
      signal_(std::make_unique<Signal>()) {}

// The workers use this object's members and must be joined before those go, also when a decoder
// threw before finish().
AveragedPicture::~AveragedPicture() { stop(); }

void AveragedPicture::begin(std::int32_t width, std::int32_t height, int orientation) {
  const bool swaps_sides = orientation >= 5 && orientation <= 8;
  size = swaps_sides ? Size{height, width} : Size{width, height};
  stored_ = Rect{0, 0, width, height};
  if (region_for_) {
    const Rect region = region_for_(size);
    check_region(region, size);
    stored_ = stored_region(region, {width, height}, orientation);
  }
  const Size source{stored_.width(), stored_.height()};
  const Size averaged = swaps_sides ? Size{target_.height, target_.width} : target_;
  // Only a picture stored upright is averaged straight into `into`; a turned one goes through a result of its own.
  Pixel* out = orientation == 1 ? into_ : nullptr;
  const size_t parts = averaging_parts(averaged);
  if (out == nullptr && parts > 1) {
    result_ = Image(averaged.width, averaged.height);
    out = result_.data();
  }
  if (parts == 1) {
    averagers_.emplace_back(source, averaged, out);
  } else {
    for (size_t p = 0; p < parts; ++p) {
      const auto left = static_cast<std::int32_t>(static_cast<std::int64_t>(averaged.width) * p / parts);
      const auto right = static_cast<std::int32_t>(static_cast<std::int64_t>(averaged.width) * (p + 1) / parts);
      averagers_.emplace_back(source, averaged, out, Columns{left, right});
    }
  }
  stored_width_ = width;
  given_ = {0, width};
  orientation_ = orientation;
  hands_rows_ = rows_done_ && out != nullptr && out == into_;
  // With a thread allowance of one (as many busy workers as processors), the decoding thread averages each band
  // itself: a thread beside it would only take turns with it on the same processors, and hand every band across.
  in_thread_ = parts == 1 && thread_allowance() <= 1;
  if (in_thread_) return;
  for (size_t p = 0; p < parts; ++p) workers_.emplace_back([this, p] { average_bands(p); });
}

std::optional<Columns> AveragedPicture::columns_read() const {
  if (stored_.left == 0 && stored_.right == stored_width_) return std::nullopt;
  return Columns{stored_.left, stored_.right};
}

// The reader may deliver more columns than asked for, but not fewer. Call this before the first
// band(), since the width given here sizes the buffers and is the row stride the workers use.
void AveragedPicture::columns_given(Columns given) {
  assert(given.left <= stored_.left && stored_.right <= given.right && "a reader left out columns the sink reads");
  given_ = given;
}

Pixel* AveragedPicture::band(std::int32_t, std::int32_t count) {
  Band& band = bands_[filling_];
  if (in_thread_) {
    band.pixels.resize(static_cast<size_t>(given_.right - given_.left) * static_cast<size_t>(count));
    return band.pixels.data();
  }
  {
    Signal::Hold hold(*signal_);
    hold.wait_until([&] { return band.parts_left == 0 || failure_; });
    if (failure_) std::rethrow_exception(failure_);
  }
  band.pixels.resize(static_cast<size_t>(given_.right - given_.left) * static_cast<size_t>(count));
  return band.pixels.data();
}

void AveragedPicture::band_done(std::int32_t y, std::int32_t count) {
  if (in_thread_) {
    Band& band = bands_[filling_];
    band.y = y;
    band.rows = count;
    average_band(averagers_.front(), band);
    if (hands_rows_) hand_rows_finished_by(band.y + band.rows);
    return;
  }
  {
    const Signal::Hold hold(*signal_);
    bands_[filling_].y = y;
    bands_[filling_].rows = count;
    bands_[filling_].parts_left = averagers_.size();
    ++handed_;
  }
  signal_->notify();
  filling_ = (filling_ + 1) % bands_.size();
}

void AveragedPicture::average_band(AreaAverager& averager, const Band& band) {
  // The band's rows and columns inside the averaged part of the stored picture.
  const std::int32_t first = std::max(band.y, stored_.top), end = std::min(band.y + band.rows, stored_.bottom);
  const std::int32_t row_width = given_.right - given_.left;
  if (first < end) {
    averager.add_rows(band.pixels.data() + static_cast<size_t>(first - band.y) * static_cast<size_t>(row_width) +
                          (stored_.left + averager.source_columns().left - given_.left),
                      end - first, row_width);
  }
}

void AveragedPicture::average_bands(size_t part) {
  AreaAverager& averager = averagers_[part];
  for (std::uint64_t next = 0;; ++next) {
    {
      Signal::Hold hold(*signal_);
      hold.wait_until([&] { return handed_ > next || no_more_ || failure_; });
      if (handed_ == next || failure_) return;
    }
    Band& band = bands_[next % bands_.size()];
    bool failed = false;
    try {
      average_band(averager, band);
    } catch (...) {
      const Signal::Hold hold(*signal_);
      if (!failure_) failure_ = std::current_exception();
      failed = true;
    }
    {
      const Signal::Hold hold(*signal_);
      // The last part done with a band: every row of the result its rows finish is written (the bands go to
      // every part in order, so they are done in order too).
      if (--band.parts_left == 0 && hands_rows_ && !failure_) {
        try {
          hand_rows_finished_by(band.y + band.rows);
        } catch (...) {
          failure_ = std::current_exception();
          failed = true;
        }
      }
    }
    signal_->notify();
    if (failed) return;
  }
}

void AveragedPicture::hand_rows_finished_by(std::int32_t end) {
  const std::int32_t finished = rows_finished_by(end);
  if (finished <= rows_handed_) return;
  rows_handed_ = finished;
  rows_done_(finished);
}

std::int32_t AveragedPicture::rows_finished_by(std::int32_t end) const {
  const std::int64_t averaged = std::clamp(end, stored_.top, stored_.bottom) - stored_.top;
  return static_cast<std::int32_t>(averaged * target_.height / stored_.height());
}

void AveragedPicture::stop() {
  // Makes a second call harmless: finish() stops the workers and the destructor calls this again.
  if (workers_.empty()) return;
  {
    const Signal::Hold hold(*signal_);
    no_more_ = true;
  }
  signal_->notify();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
}

Image AveragedPicture::finish() {
  // Joining first lets the workers drain the ring, and makes failure_ and the averagers readable
  // without the lock.
  stop();
  if (failure_) std::rethrow_exception(failure_);
  // Frees the band buffers before turning, which may need a second picture.
  bands_ = {};
  Image result = std::move(result_);
  for (AreaAverager& averager : averagers_) {
    Image own = averager.finish();  // the whole result of a single averager of its own; else empty
    if (!own.empty()) result = std::move(own);
  }
  averagers_.clear();
  if (into_ == nullptr) return apply_orientation(std::move(result), orientation_);
  if (!result.empty()) {  // averaged apart, to be turned
    const Image upright = apply_orientation(std::move(result), orientation_);
    std::memcpy(into_, upright.data(),
                static_cast<size_t>(upright.width()) * static_cast<size_t>(upright.height()) * sizeof(Pixel));
  }
  return {};
}

size_t averaging_parts(Size target) {
  // One part, and one more for each whole million pixels of the target; a part is at least one column wide.
  const std::uint64_t pixels = static_cast<std::uint64_t>(target.width) * static_cast<std::uint64_t>(target.height);
  const std::uint64_t wanted = std::min<std::uint64_t>(4, 1 + pixels / 1'000'000);
  const std::uint64_t processors = std::max(1u, thread_allowance());
  return static_cast<size_t>(
      std::max<std::uint64_t>(1, std::min({wanted, processors, static_cast<std::uint64_t>(target.width)})));
}

}  // namespace tessary::decode
