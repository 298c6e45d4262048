#include "decode/kinds/jxl.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>

#include "base/error.h"
#include "base/processors.h"
#include "pixels/image.h"
#include "decode/colour_profile.h"
#include "decode/kinds/kind.h"
#include "decode/refusal.h"

namespace tessary::decode {
namespace {

// Refused as damaged, for the reason given (a sentence of the message table).
[[noreturn]] void refuse(const std::wstring& name, Message reason) {
  refuse_damaged(name, kJxlKind, std::move(reason));
}

struct DecoderDeleter {
  void operator()(JxlDecoder* decoder) const { JxlDecoderDestroy(decoder); }
};
struct RunnerDeleter {
  void operator()(void* runner) const { JxlThreadParallelRunnerDestroy(runner); }
};

// libjxl's threads: its groups are decoded in parallel. More than a few gain little on a picture of a few
// megapixels, and each holds buffers of its own.
constexpr size_t kMaxThreads = 8;

// The colour encoding of sRGB, or of sRGB's grey.
JxlColorEncoding srgb_encoding(bool grey) {
  JxlColorEncoding encoding{};
  encoding.color_space = grey ? JXL_COLOR_SPACE_GRAY : JXL_COLOR_SPACE_RGB;
  encoding.white_point = JXL_WHITE_POINT_D65;
  encoding.primaries = JXL_PRIMARIES_SRGB;
  encoding.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
  encoding.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
  return encoding;
}

bool is_srgb(const JxlColorEncoding& encoding) {
  const bool grey = encoding.color_space == JXL_COLOR_SPACE_GRAY;
  return (grey || encoding.color_space == JXL_COLOR_SPACE_RGB) && encoding.white_point == JXL_WHITE_POINT_D65 &&
         (grey || encoding.primaries == JXL_PRIMARIES_SRGB) &&
         encoding.transfer_function == JXL_TRANSFER_FUNCTION_SRGB;
}

// Right after the colour encoding is known: the conversion of the decoded pixels to sRGB, empty when they are
// sRGB already. A lossy picture's XYB libjxl turns into sRGB itself when asked (its own choice would be the
// original's colours, or linear sRGB for a picture with an ICC profile: eight bits of linear light band). Any
// other picture's pixels come in its own colours, described by an ICC profile libjxl gives: the embedded one, or
// one it makes from the declared encoding.
ColourConversion colours_of(JxlDecoder* decoder, const JxlBasicInfo& info) {
  const bool grey = info.num_color_channels == 1;
  if (!info.uses_original_profile) {
    const JxlColorEncoding srgb = srgb_encoding(grey);
    JxlDecoderSetPreferredColorProfile(decoder, &srgb);  // refused only for a picture that keeps its own colours
  }
  JxlColorEncoding encoding{};
  if (JxlDecoderGetColorAsEncodedProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &encoding) ==
          JXL_DEC_SUCCESS &&
      is_srgb(encoding)) {
    return {};
  }
  size_t size = 0;
  if (JxlDecoderGetICCProfileSize(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) != JXL_DEC_SUCCESS ||
      size == 0 || size > kMaxProfileBytes) {
    return {};
  }
  std::vector<std::uint8_t> profile(size);
  if (JxlDecoderGetColorAsICCProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, profile.data(), size) !=
      JXL_DEC_SUCCESS) {
    return {};
  }
  return ColourConversion(profile, grey ? ProfiledPixels::Grey : ProfiledPixels::Rgb);
}

// The rows libjxl's threads give, gathered into bands and handed to the sink in order. libjxl renders a group
// (256 x 256 pixels, mostly) at a time, on whichever thread decoded it, and calls back with each of its rows; a
// band is handed on, on the thread that completes it, once it and every band above it are complete. Each band's
// memory is taken when its first row comes and given back once it is handed on: what is held is the bands of the
// groups in flight, a few rows of groups. The memory of a band handed on goes to the next band that needs some
// (fresh memory costs the system a page fault a page).
class Bands {
 public:
  Bands(PixelSink& sink, std::int32_t width, std::int32_t height, bool alpha, const ColourConversion& colours)
      : sink_(sink),
        width_(width),
        height_(height),
        // At least 4096 pixels a band, so that a tall narrow picture has few of them.
        rows_(std::max<std::int32_t>(64, static_cast<std::int32_t>((4096 + width - 1) / width))),
        count_(static_cast<size_t>((static_cast<std::int64_t>(height) + rows_ - 1) / rows_)),
        alpha_(alpha),
        colours_(colours),
        bands_(new Band[count_]) {}

  // libjxl's callback, on any of its threads: num_pixels pixels from (x, y) on, R, G, B (and A) bytes each.
  static void put(void* opaque, size_t x, size_t y, size_t num_pixels, const void* pixels) {
    static_cast<Bands*>(opaque)->put(x, y, num_pixels, static_cast<const std::uint8_t*>(pixels));
  }

  // After libjxl has decoded the frame: what went wrong in a callback is thrown now, and any band not yet handed
  // on (one libjxl did not fill: a damaged file it decoded anyway) goes to the sink as it is.
  void finish() {
    {
      const std::lock_guard lock(mutex_);
      if (failure_) std::rethrow_exception(failure_);
    }
    const std::lock_guard lock(hand_mutex_);
    while (next_ < count_) hand(next_++);
  }

  void rethrow_failure() {
    const std::lock_guard lock(mutex_);
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  struct Band {
    std::unique_ptr<Pixel[]> pixels;  // taken under mutex_
    std::atomic<Pixel*> ready{nullptr};
    std::atomic<std::uint64_t> written{0};
  };

  std::int32_t band_rows(size_t band) const {
    return std::min<std::int32_t>(rows_, height_ - static_cast<std::int32_t>(band) * rows_);
  }
  std::uint64_t band_pixels(size_t band) const {
    return static_cast<std::uint64_t>(band_rows(band)) * static_cast<std::uint64_t>(width_);
  }

  // A band's memory: one given back by a band handed on, or new (every band has room for rows_ rows).
  Pixel* memory(size_t band) {
    Band& b = bands_[band];
    if (Pixel* ready = b.ready.load(std::memory_order_acquire)) return ready;
    const std::lock_guard lock(mutex_);
    if (!b.pixels) {
      if (spare_.empty()) {
        b.pixels.reset(new Pixel[static_cast<size_t>(rows_) * static_cast<size_t>(width_)]());
      } else {
        b.pixels = std::move(spare_.back());
        spare_.pop_back();
      }
      b.ready.store(b.pixels.get(), std::memory_order_release);
    }
    return b.pixels.get();
  }

  void put(size_t x, size_t y, size_t count, const std::uint8_t* in) noexcept {
    if (failed_.load(std::memory_order_relaxed)) return;
    try {
      if (y >= static_cast<size_t>(height_) || x >= static_cast<size_t>(width_) ||
          count > static_cast<size_t>(width_) - x) {
        return;  // never from libjxl: a row is inside the picture
      }
      const size_t band = y / static_cast<size_t>(rows_);
      Pixel* out = memory(band) + (y - band * static_cast<size_t>(rows_)) * static_cast<size_t>(width_) + x;
      if (alpha_) {
        for (size_t i = 0; i < count; ++i, in += 4)
          out[i] = (Pixel{in[3]} << 24) | (Pixel{in[0]} << 16) | (Pixel{in[1]} << 8) | in[2];
      } else {
        for (size_t i = 0; i < count; ++i, in += 3) out[i] = (Pixel{in[0]} << 16) | (Pixel{in[1]} << 8) | in[2];
      }
      if (bands_[band].written.fetch_add(count, std::memory_order_acq_rel) + count == band_pixels(band)) {
        hand_complete();
      }
    } catch (...) {
      const std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
      failed_.store(true);
    }
  }

  // Every complete band from the next one on, to the sink.
  void hand_complete() {
    const std::lock_guard lock(hand_mutex_);
    while (next_ < count_ && bands_[next_].written.load(std::memory_order_acquire) == band_pixels(next_)) {
      hand(next_++);
    }
  }

  // One band to the sink; its memory given back. Under hand_mutex_.
  void hand(size_t band) {
    const std::int32_t y = static_cast<std::int32_t>(band) * rows_;
    const std::int32_t rows = band_rows(band);
    const size_t pixels = static_cast<size_t>(band_pixels(band));
    Pixel* out = sink_.band(y, rows);
    if (Pixel* in = bands_[band].ready.load(std::memory_order_acquire)) {
      std::memcpy(out, in, pixels * sizeof(Pixel));
    } else {
      std::fill(out, out + pixels, Pixel{0});
    }
    if (alpha_) lay_over_white(out, pixels);
    if (colours_) colours_.convert(out, pixels);
    sink_.band_done(y, rows);
    const std::lock_guard lock(mutex_);
    bands_[band].ready.store(nullptr);
    if (bands_[band].pixels) spare_.push_back(std::move(bands_[band].pixels));
  }

  PixelSink& sink_;
  const std::int32_t width_;
  const std::int32_t height_;
  const std::int32_t rows_;  // rows a band
  const size_t count_;       // bands
  const bool alpha_;
  const ColourConversion& colours_;
  std::unique_ptr<Band[]> bands_;
  std::vector<std::unique_ptr<Pixel[]>> spare_;  // the memory of bands handed on, for the next ones
  std::mutex mutex_;       // the bands' memory, spare_ and failure_
  std::mutex hand_mutex_;  // next_ and the sink
  size_t next_ = 0;        // the band handed on next
  std::exception_ptr failure_;
  std::atomic<bool> failed_{false};
};

}  // namespace

void jxl_decode(std::span<const std::uint8_t> file, const std::wstring& name, PixelSink& sink) {
  const Message damaged(Msg::Sentence, Message(Msg::DataDamaged));
  const Message cut_short(Msg::Sentence, Message(Msg::FileEndsTooEarly));
  const std::unique_ptr<JxlDecoder, DecoderDeleter> decoder(JxlDecoderCreate(nullptr));
  const size_t threads = std::clamp<size_t>(thread_allowance(), 1, kMaxThreads);
  const std::unique_ptr<void, RunnerDeleter> runner(JxlThreadParallelRunnerCreate(nullptr, threads));
  if (!decoder || !runner ||
      JxlDecoderSetParallelRunner(decoder.get(), JxlThreadParallelRunner, runner.get()) != JXL_DEC_SUCCESS) {
    refuse(name, Message(Msg::Sentence, Message(Msg::NotEnoughMemory)));
  }
  // The first frame's pixels (an animation's frames of no duration laid over each other, as libjxl shows it),
  // stored as they are (the sink turns them as the header says), premultiplied alpha undone by libjxl.
  if (JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE) !=
          JXL_DEC_SUCCESS ||
      JxlDecoderSetKeepOrientation(decoder.get(), JXL_TRUE) != JXL_DEC_SUCCESS ||
      JxlDecoderSetUnpremultiplyAlpha(decoder.get(), JXL_TRUE) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(decoder.get(), file.data(), file.size()) != JXL_DEC_SUCCESS) {
    refuse(name, damaged);
  }
  // The input is left open: a file cut short then stops libjxl asking for more, rather than failing as damaged.

  JxlBasicInfo info{};
  JxlPixelFormat format{};
  ColourConversion colours;
  std::optional<Bands> bands;
  for (;;) {
    switch (JxlDecoderProcessInput(decoder.get())) {
      case JXL_DEC_BASIC_INFO: {
        if (JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS) refuse(name, damaged);
        check_declared_size(name, info.xsize, info.ysize);
        const std::uint64_t channels = std::uint64_t{info.num_color_channels} + info.num_extra_channels;
        const std::uint64_t samples = std::uint64_t{info.xsize} * info.ysize * channels;
        if (info.uses_original_profile && samples > kMaxJxlLosslessSamples) {
          throw Error(Msg::JxlLosslessTooLarge, name, info.xsize, info.ysize, channels);
        }
        if (!info.uses_original_profile && samples > kMaxJxlLossySamples) {
          throw Error(Msg::JxlLossyTooLarge, name, info.xsize, info.ysize, channels);
        }
        format = {info.alpha_bits > 0 ? 4u : 3u, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
        break;
      }
      case JXL_DEC_COLOR_ENCODING:
        colours = colours_of(decoder.get(), info);
        break;
      case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
        if (bands) refuse(name, damaged);  // asked twice for the one frame read
        const auto width = static_cast<std::int32_t>(info.xsize);
        const auto height = static_cast<std::int32_t>(info.ysize);
        const int orientation = info.orientation >= 1 && info.orientation <= 8 ? info.orientation : 1;
        sink.begin(width, height, orientation);
        bands.emplace(sink, width, height, format.num_channels == 4, colours);
        if (JxlDecoderSetImageOutCallback(decoder.get(), &format, Bands::put, &*bands) != JXL_DEC_SUCCESS) {
          refuse(name, damaged);
        }
        break;
      }
      case JXL_DEC_FULL_IMAGE:
        if (!bands) refuse(name, damaged);
        bands->finish();
        return;  // the first frame is the picture
      case JXL_DEC_NEED_MORE_INPUT:
        if (bands) bands->rethrow_failure();
        refuse(name, cut_short);
      case JXL_DEC_SUCCESS:  // the file ended with no frame
        refuse(name, damaged);
      case JXL_DEC_ERROR:
        if (bands) bands->rethrow_failure();  // the sink's own refusal, if it was that
        refuse(name, damaged);
      default:
        break;
    }
  }
}

// A codestream's FF 0A, or the container's signature box: 00 00 00 0C, "JXL ", 0D 0A 87 0A.
bool jxl_signature(std::span<const std::uint8_t> head) {
  return bytes_at(head, {0xFF, 0x0A}) || bytes_at(head, {0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A});
}

// Alpha laid over white. Limits: kMaxJxlLossySamples, kMaxJxlLosslessSamples. No header check: the reader checks
// the size libjxl reads from the header before anything is allocated.
const PictureKind kJxlKind{PictureFormat::Jxl, {L"jxl", nullptr}, {L"JPEG XL Images", nullptr}, Msg::KindJxl,
                           jxl_signature, nullptr, jxl_decode, nullptr, nullptr};

}  // namespace tessary::decode
