#include "pipeline/banded_set.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "base/error.h"
#include "pipeline/jpeg_encode.h"
#include "pipeline/output_set.h"
#include "pipeline/photo_wall.h"
#include "product/brand.h"

namespace tessary::pipeline {
namespace {

// Bands read in place and not yet done with by every coder, at most: what a worker holds of its source.
constexpr size_t kBandsHeld = 4;

// The first row of the band the watermark is drawn on: the band draw_text draws in (from a font's height above
// the highest line to the bottom), begun at a band's first row.
std::int32_t watermark_band_top(const Layout& layout, std::int32_t band_rows) {
  const std::int32_t highest = std::min(layout.watermark_line1.y, layout.watermark_line2.y) - layout.font_height;
  return std::clamp(highest, 0, layout.composed.height - 1) / band_rows * band_rows;
}

}  // namespace

bool made_in_bands(const Layout& layout, OutputFormat format) {
  return format_for(layout, format) == OutputFormat::Jpeg && layout.sheet_count == 1 && !layout.has_header() &&
         !layout.has_badges && layout.source == layout.composed && layout.place_picture == whole(layout.composed) &&
         layout.sheets[0] == whole(layout.composed) && layout.watermark_sheet == 0;
}

std::int32_t set_band_rows(const Layout& layout) { return std::max(8, layout.composed.height / 54 / 4 * 4); }

std::uint64_t banded_set_bytes(const Layout& layout) {
  const std::uint64_t row = static_cast<std::uint64_t>(layout.composed.width) * sizeof(Pixel);
  const auto height = static_cast<std::uint64_t>(layout.composed.height);
  const std::uint64_t band = static_cast<std::uint64_t>(set_band_rows(layout)) * row;
  const std::uint64_t strip = (height - static_cast<std::uint64_t>(watermark_band_top(layout, set_band_rows(layout)))) * row;
  return kBandsHeld * band + strip + height * row / 4;
}

struct BandedSet::State {
  struct Band {
    std::int32_t top = 0, bottom = 0;
    PixelView rows;  // its rows, from `top`
    std::shared_ptr<const void> keep;
    size_t coders_left = 0;
  };

  Layout layout;
  std::wstring folder;
  std::int32_t band_rows = 0;
  std::int32_t strip_top = 0;  // the watermark's band: copied, drawn on, then coded from the copy
  Image strip;
  std::int32_t taken = 0;  // the source's rows taken so far

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Band> bands;  // every band given to the coders so far, in order (their rows let go of when done)
  size_t held = 0;         // bands whose rows are still held
  bool all_given = false;
  bool stopped = false;
  std::exception_ptr failure;  // what stopped a coder
  std::array<std::promise<std::vector<std::uint8_t>>, kMaxPieces> files;
  std::array<bool, kMaxPieces> file_given{};  // under the lock: a value or an error set

  std::vector<std::thread> coders;
  std::thread saver;
  std::exception_ptr save_failure;

  // Ends the files not coded yet with `why`, so that the save stops.
  void end_files(std::exception_ptr why) {
    for (int p = 0; p < layout.piece_count; ++p) {
      if (!file_given[static_cast<size_t>(p)]) {
        file_given[static_cast<size_t>(p)] = true;
        files[static_cast<size_t>(p)].set_exception(why);
      }
    }
  }

  void stop(std::exception_ptr why) {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      stopped = true;
      if (!failure) failure = why;
      end_files(why);
    }
    changed.notify_all();
  }

  // Coder `coder` of `count`: the pieces p with p % count == coder, each band's rows of them as the bands come.
  void code(size_t coder, size_t count) {
    std::array<std::optional<JpegCoder>, kMaxPieces> jpeg;
    try {
      for (size_t next = 0;; ++next) {
        Band* band = nullptr;
        {
          std::unique_lock<std::mutex> lock(mutex);
          changed.wait(lock, [&] { return stopped || bands.size() > next || all_given; });
          if (stopped || bands.size() <= next) return;
          band = &bands[next];  // a deque's elements stay where they are as it grows
        }
        for (size_t p = coder; p < static_cast<size_t>(layout.piece_count); p += count) {
          const Rect piece = layout.pieces[p].from;
          const std::int32_t first = std::max(band->top, piece.top), end = std::min(band->bottom, piece.bottom);
          if (first >= end) continue;
          if (!jpeg[p]) jpeg[p].emplace(Size{piece.width(), piece.height()});
          jpeg[p]->add_rows(PixelView{band->rows.row(first - band->top) + piece.left, {piece.width(), end - first},
                                      band->rows.stride});
          if (end == piece.bottom) {
            std::vector<std::uint8_t> file = jpeg[p]->finish();
            jpeg[p].reset();
            const std::lock_guard<std::mutex> lock(mutex);
            if (!file_given[p]) {
              file_given[p] = true;
              files[p].set_value(std::move(file));
            }
          }
        }
        {
          const std::lock_guard<std::mutex> lock(mutex);
          if (--band->coders_left == 0) {
            band->keep.reset();
            band->rows = {};
            --held;
          }
        }
        changed.notify_all();
      }
    } catch (...) {
      stop(std::current_exception());
    }
  }

  // A band to the coders (and the save started with the first).
  void give(Band band) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return stopped || held < kBandsHeld; });
      if (stopped) std::rethrow_exception(failure);
      band.coders_left = coders.size();
      bands.push_back(std::move(band));
      ++held;
    }
    changed.notify_all();
    if (!saver.joinable()) {
      saver = std::thread([this] {
        try {
          write_coded_set(folder, layout, [this](size_t k) { return files[k].get_future().get(); });
        } catch (...) {
          save_failure = std::current_exception();
          stop(save_failure);
        }
      });
    }
  }

  void join_coders() {
    for (std::thread& coder : coders) coder.join();
    coders.clear();
  }
};

BandedSet::BandedSet(const Layout& layout, std::wstring folder, unsigned threads) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.layout = layout;
  s.folder = std::move(folder);
  s.band_rows = set_band_rows(layout);
  s.strip_top = watermark_band_top(layout, s.band_rows);
  // At most as many coders as the pieces a band of full rows crosses.
  size_t across = 0;
  for (int p = 0; p < layout.piece_count; ++p) across += layout.pieces[static_cast<size_t>(p)].from.top == 0 ? 1 : 0;
  const size_t count = std::clamp<size_t>(threads, 1, std::max<size_t>(1, across));
  s.coders.reserve(count);
  try {
    for (size_t c = 0; c < count; ++c) s.coders.emplace_back([&s, c, count] { s.code(c, count); });
  } catch (...) {  // a thread the system would not start: the ones started are stopped and waited for
    s.stop(std::current_exception());
    s.join_coders();
    throw;
  }
}

BandedSet::~BandedSet() {
  State& s = *state_;
  {
    const std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.failure) s.failure = std::make_exception_ptr(Error(Msg::UnexpectedFailureStoppedPicture));
    s.stopped = true;
    s.end_files(s.failure);
  }
  s.changed.notify_all();
  s.join_coders();
  if (s.saver.joinable()) s.saver.join();
}

void BandedSet::rows_in(std::int32_t rows,
                        const std::function<SourceRows(std::int32_t first, std::int32_t count)>& rows_of) {
  State& s = *state_;
  const std::int32_t height = s.layout.composed.height, width = s.layout.composed.width;
  while (s.taken < rows) {
    const std::int32_t end = std::min((s.taken / s.band_rows + 1) * s.band_rows, height);
    if (end > rows) return;  // the band is not whole yet
    const SourceRows source = rows_of(s.taken, end - s.taken);
    if (s.taken < s.strip_top) {
      s.give({s.taken, end, source.rows, source.keep});
      s.taken = end;
      continue;
    }
    // The watermark's band: copied as it comes, and once whole drawn on and coded from the copy.
    if (s.strip.empty()) s.strip = Image(width, height - s.strip_top);
    for (std::int32_t y = s.taken; y < end; ++y) {
      std::copy_n(source.rows.row(y - s.taken), width, s.strip.row(y - s.strip_top));
    }
    s.taken = end;
    if (s.taken < height) continue;
    Layout moved = s.layout;
    moved.watermark_line1.y -= s.strip_top;
    moved.watermark_line2.y -= s.strip_top;
    write_watermark(moved, s.strip, brand::kChineseName, brand::kWebHost);
    for (std::int32_t top = s.strip_top; top < height; top += s.band_rows) {
      const std::int32_t bottom = std::min(top + s.band_rows, height);
      s.give({top, bottom, PixelView{s.strip.row(top - s.strip_top), {width, bottom - top}, width}, nullptr});
    }
  }
  if (s.taken == height) {
    {
      const std::lock_guard<std::mutex> lock(s.mutex);
      s.all_given = true;
    }
    s.changed.notify_all();
  }
}

void BandedSet::fail(std::exception_ptr why) { state_->stop(std::move(why)); }

void BandedSet::coded() { state_->join_coders(); }

void BandedSet::saved() {
  State& s = *state_;
  s.join_coders();
  if (s.saver.joinable()) s.saver.join();
  if (s.save_failure) std::rethrow_exception(s.save_failure);
  const std::lock_guard<std::mutex> lock(s.mutex);
  if (s.failure) std::rethrow_exception(s.failure);
}

}  // namespace tessary::pipeline
