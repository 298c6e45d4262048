#include "decode/pixel_sink.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "decode/decode.h"
#include "base/frame.h"

namespace tessary::decode {

void WholePicture::begin(std::int32_t width, std::int32_t height, int orientation) {
  picture = Image(width, height);
  this->orientation = orientation;
}

Pixel* WholePicture::band(std::int32_t y, std::int32_t) { return picture.row(y); }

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

  void notify() { WakeAllConditionVariable(&changed); }
};

AveragedPicture::AveragedPicture(Size target, std::function<Rect(Size)> region_for)
    : target_(target), region_for_(std::move(region_for)), signal_(std::make_unique<Signal>()) {}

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
  averager_.emplace(Size{stored_.width(), stored_.height()},
                    swaps_sides ? Size{target_.height, target_.width} : target_);
  stored_width_ = width;
  orientation_ = orientation;
  worker_ = std::thread([this] { average_bands(); });
}

Pixel* AveragedPicture::band(std::int32_t, std::int32_t count) {
  Band& band = bands_[filling_];
  {
    Signal::Hold hold(*signal_);
    hold.wait_until([&] { return !band.busy || failure_; });
    if (failure_) std::rethrow_exception(failure_);
  }
  band.pixels.resize(static_cast<size_t>(stored_width_) * static_cast<size_t>(count));
  return band.pixels.data();
}

void AveragedPicture::band_done(std::int32_t y, std::int32_t count) {
  {
    const Signal::Hold hold(*signal_);
    bands_[filling_].y = y;
    bands_[filling_].rows = count;
    bands_[filling_].busy = true;
    ready_.push_back(filling_);
  }
  signal_->notify();
  filling_ = (filling_ + 1) % bands_.size();
}

void AveragedPicture::average_bands() {
  for (;;) {
    size_t index = 0;
    {
      Signal::Hold hold(*signal_);
      hold.wait_until([&] { return !ready_.empty() || no_more_; });
      if (ready_.empty()) return;
      index = ready_.front();
      ready_.pop_front();
    }
    Band& band = bands_[index];
    try {
      // The band's rows and columns inside the averaged part of the stored picture.
      const std::int32_t first = std::max(band.y, stored_.top), end = std::min(band.y + band.rows, stored_.bottom);
      if (first < end) {
        averager_->add_rows(band.pixels.data() + static_cast<size_t>(first - band.y) * static_cast<size_t>(stored_width_) +
                                stored_.left,
                            end - first, stored_width_);
      }
    } catch (...) {
      const Signal::Hold hold(*signal_);
      failure_ = std::current_exception();
      ready_.clear();
    }
    {
      const Signal::Hold hold(*signal_);
      band.busy = false;
    }
    signal_->notify();
  }
}

void AveragedPicture::stop() {
  if (!worker_.joinable()) return;
  {
    const Signal::Hold hold(*signal_);
    no_more_ = true;
  }
  signal_->notify();
  worker_.join();
}

Image AveragedPicture::finish() {
  stop();
  if (failure_) std::rethrow_exception(failure_);
  bands_ = {};
  return apply_orientation(averager_->finish(), orientation_);
}

}  // namespace tessary::decode
