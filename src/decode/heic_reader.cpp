#include "decode/heic_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <atomic>
#include <thread>

#include <dav1d/dav1d.h>
#include <libheif/heif.h>

#include "base/error.h"
#include "pixels/image.h"
#include "decode/colour_profile.h"
#include "decode/picture_headers.h"
#include "decode/picture_kinds.h"
#include "decode/refusal.h"

namespace tessary::decode {
namespace {

// libheif's reasons are English sentences of its own; the user gets one of ours, in the user's language.
[[noreturn]] void refuse(const std::wstring& name, const heif_error& error, PictureFormat format) {
  switch (error.code) {
    case heif_error_Unsupported_filetype:
    case heif_error_Unsupported_feature:
      refuse_damaged(name, format, Message(Msg::UnreadFeature));
    case heif_error_Memory_allocation_error:
      if (error.subcode == heif_suberror_Security_limit_exceeded) refuse_damaged(name, format, Message(Msg::HeicSizesBeyondReach));
      refuse_damaged(name, format, Message(Msg::Sentence, Message(Msg::NotEnoughMemory)));
    default:
      if (error.subcode == heif_suberror_End_of_data)
        refuse_damaged(name, format, Message(Msg::Sentence, Message(Msg::FileEndsTooEarly)));
      refuse_damaged(name, format, Message(Msg::Sentence, Message(Msg::DataDamaged)));
  }
}

void check(const heif_error& error, const std::wstring& name, PictureFormat format) {
  if (error.code != heif_error_Ok) refuse(name, error, format);
}

// The threads each AV1 decoder libheif opens from now on runs (dav1d's n_threads; __wrap_dav1d_open below), and
// what the last one was opened with.
std::atomic<unsigned> av1_threads{1};
std::atomic<int> last_av1_threads{0}, last_av1_frame_threads{0};

struct ContextDeleter {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleDeleter {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageDeleter {
  void operator()(heif_image* image) const { heif_image_release(image); }
};
struct NclxDeleter {
  void operator()(heif_color_profile_nclx* nclx) const { heif_nclx_color_profile_free(nclx); }
};

// The conversion of the picture's colours to sRGB, empty when there is none: from the ICC profile of its colr
// prof or rICC box, or else from the primaries and transfer of its colr nclx box (libheif applies the box's
// matrix and range itself when it makes the RGB pixels). Of a file with both, libheif reports the profile's
// type, and the profile decides. An nclx box libheif cannot report (a code point it does not know) is taken as
// sRGB.
ColourConversion colours_of(const heif_image_handle* handle) {
  switch (heif_image_handle_get_color_profile_type(handle)) {
    case heif_color_profile_type_prof:
    case heif_color_profile_type_rICC: {
      const size_t size = heif_image_handle_get_raw_color_profile_size(handle);
      if (size == 0 || size > kMaxProfileBytes) return {};
      std::vector<std::uint8_t> profile(size);
      if (heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok) return {};
      return ColourConversion(profile, ProfiledPixels::Rgb);
    }
    case heif_color_profile_type_nclx: {
      heif_color_profile_nclx* raw = nullptr;
      const heif_error error = heif_image_handle_get_nclx_color_profile(handle, &raw);
      const std::unique_ptr<heif_color_profile_nclx, NclxDeleter> nclx(raw);  // allocated even when it fails
      if (error.code != heif_error_Ok || !nclx) return {};
      return ColourConversion(coded_colour_profile(nclx->color_primaries, nclx->transfer_characteristics),
                              ProfiledPixels::Rgb);
    }
    default: return {};
  }
}

// Rows handed to the sink at a time.
constexpr std::int32_t kBandRows = 64;

// The decoded picture's samples: R, G, B (and A) planes of 8 bits a sample, or of 9 to 16 bits in two bytes,
// which libheif's own road to 8 bits shifts right by the bits above 8 (no rounding); or one interleaved 8-bit
// plane whose samples are step bytes apart (the four planes then point into it, one byte after another).
struct RgbPlanes {
  std::int32_t width = 0;
  std::int32_t height = 0;
  const std::uint8_t* plane[4] = {};  // R, G, B, A; no A for an opaque picture
  std::ptrdiff_t stride[4] = {};      // bytes from one row to the next
  int shift[4] = {};                  // bits above 8, each sample then two bytes
  std::ptrdiff_t step = 1;            // bytes from one 8-bit sample to the next

  bool alpha() const { return plane[3] != nullptr; }

  // Row y as 0xAARRGGBB (alpha 0 when opaque).
  void row(std::int32_t y, Pixel* out) const {
    const std::uint8_t* in[4];
    for (int c = 0; c < 4; ++c) in[c] = plane[c] ? plane[c] + y * stride[c] : nullptr;
    if (step == 1 && shift[0] == 0 && shift[1] == 0 && shift[2] == 0 && shift[3] == 0) {
      if (in[3]) {
        for (std::int32_t x = 0; x < width; ++x)
          out[x] = (Pixel{in[3][x]} << 24) | (Pixel{in[0][x]} << 16) | (Pixel{in[1][x]} << 8) | in[2][x];
      } else {
        for (std::int32_t x = 0; x < width; ++x) out[x] = (Pixel{in[0][x]} << 16) | (Pixel{in[1][x]} << 8) | in[2][x];
      }
      return;
    }
    for (std::int32_t x = 0; x < width; ++x) {
      Pixel pixel = 0;
      for (int c = 0; c < 4; ++c) {
        if (!in[c]) continue;
        Pixel sample = 0;
        if (shift[c] > 0) {
          std::uint16_t wide = 0;
          std::memcpy(&wide, in[c] + 2 * static_cast<std::ptrdiff_t>(x), sizeof wide);
          sample = (wide >> shift[c]) & 0xFF;
        } else {
          sample = in[c][x * step];
        }
        pixel |= sample << (c == 3 ? 24 : 16 - 8 * c);
      }
      out[x] = pixel;
    }
  }
};

// A picture libheif gave as RGB planes of one size and 8 to 16 bits (alpha taken only when the handle declares
// it, as the interleaved road does); nothing for any other layout.
std::optional<RgbPlanes> rgb_planes(const heif_image* image, bool alpha) {
  if (heif_image_get_colorspace(image) != heif_colorspace_RGB || heif_image_get_chroma_format(image) != heif_chroma_444)
    return std::nullopt;
  RgbPlanes planes;
  planes.width = heif_image_get_width(image, heif_channel_R);
  planes.height = heif_image_get_height(image, heif_channel_R);
  if (planes.width <= 0 || planes.height <= 0) return std::nullopt;
  const heif_channel channels[4] = {heif_channel_R, heif_channel_G, heif_channel_B, heif_channel_Alpha};
  for (int c = 0; c < 4; ++c) {
    if (c == 3 && !(alpha && heif_image_has_channel(image, heif_channel_Alpha))) break;
    const heif_channel channel = channels[c];
    const int bits = heif_image_get_bits_per_pixel_range(image, channel);
    if (!heif_image_has_channel(image, channel) || bits < 8 || bits > 16 ||
        heif_image_get_width(image, channel) != planes.width || heif_image_get_height(image, channel) != planes.height) {
      return std::nullopt;
    }
    int stride = 0;
    planes.plane[c] = heif_image_get_plane_readonly(image, channel, &stride);
    planes.shift[c] = bits - 8;
    planes.stride[c] = stride;
    if (planes.plane[c] == nullptr || stride < static_cast<std::int64_t>(planes.width) * (bits > 8 ? 2 : 1))
      return std::nullopt;
  }
  return planes;
}

// The interleaved RGB or RGBA picture libheif gave when asked for it.
std::optional<RgbPlanes> interleaved_planes(const heif_image* image, bool alpha) {
  RgbPlanes planes;
  planes.step = alpha ? 4 : 3;
  planes.width = heif_image_get_width(image, heif_channel_interleaved);
  planes.height = heif_image_get_height(image, heif_channel_interleaved);
  if (planes.width <= 0 || planes.height <= 0) return std::nullopt;
  int stride = 0;
  const std::uint8_t* rows = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
  if (rows == nullptr || stride < static_cast<std::int64_t>(planes.width) * planes.step) return std::nullopt;
  for (int c = 0; c < (alpha ? 4 : 3); ++c) {
    planes.plane[c] = rows + c;
    planes.stride[c] = stride;
  }
  return planes;
}

}  // namespace

}  // namespace tessary::decode

// libheif opens a dav1d decoder for each AV1 picture it decodes (every tile of a grid) with dav1d's default
// settings, which take a thread for every processor, frame threads among them, and frames up to libheif's own
// limit of 32768 x 32768. Its call to dav1d_open is linked here (the linker's --wrap, set beside the libraries in
// the build) and given the decoder process's own: the threads heif_decode allots, no frame threads (a still
// picture is one frame, and each frame thread holds a frame's worth of memory), and frames up to kMaxHeicPixels.
extern "C" int __real_dav1d_open(Dav1dContext** context, const Dav1dSettings* settings);
extern "C" int __wrap_dav1d_open(Dav1dContext** context, const Dav1dSettings* settings) {
  Dav1dSettings ours = *settings;
  ours.n_threads = static_cast<int>(tessary::decode::av1_threads.load());
  ours.max_frame_delay = 1;
  ours.frame_size_limit = static_cast<unsigned>(
      std::min<std::uint64_t>(tessary::decode::kMaxHeicPixels,
                              settings->frame_size_limit ? settings->frame_size_limit : tessary::decode::kMaxHeicPixels));
  tessary::decode::last_av1_threads = ours.n_threads;
  tessary::decode::last_av1_frame_threads = ours.max_frame_delay;
  return __real_dav1d_open(context, &ours);
}

namespace tessary::decode {

Av1Settings heif_last_av1_settings() { return {last_av1_threads.load(), last_av1_frame_threads.load()}; }

unsigned heif_decoding_threads() { return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxHeifThreads); }

HeifThreads heif_threads(unsigned threads, std::size_t tiles) {
  threads = std::max(threads, 1u);
  // libheif decodes a grid's tiles on threads of its own, up to four at once (its default); each tile's AV1
  // decoder gets what is left over.
  const unsigned tiles_at_once =
      tiles > 1 ? static_cast<unsigned>(std::min<std::size_t>({tiles, 4, threads})) : 1;
  return {tiles_at_once, std::max(1u, threads / tiles_at_once)};
}

void heic_decode(std::span<const std::uint8_t> file, const std::wstring& name, PixelSink& sink) {
  heif_decode(file, name, sink, {PictureFormat::Heic, Msg::HeicTooLarge}, check_heic_header(file).tiles);
}

void heif_decode(std::span<const std::uint8_t> file, const std::wstring& name, PixelSink& sink, const HeifKind& kind,
                 std::size_t tiles) {
  const PictureFormat format = kind.format;
  const std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
  if (!context) refuse_damaged(name, format, Message(Msg::Sentence, Message(Msg::NotEnoughMemory)));
  const HeifThreads threads = heif_threads(heif_decoding_threads(), tiles);
  heif_context_set_max_decoding_threads(context.get(), threads.tiles_at_once > 1 ? static_cast<int>(threads.tiles_at_once) : 0);
  av1_threads = threads.av1_threads;
  check(heif_context_read_from_memory_without_copy(context.get(), file.data(), file.size(), nullptr), name, format);

  heif_image_handle* raw_handle = nullptr;
  check(heif_context_get_primary_image_handle(context.get(), &raw_handle), name, format);
  const std::unique_ptr<heif_image_handle, HandleDeleter> handle(raw_handle);
  const auto check_size = [&name, &kind](std::int64_t width, std::int64_t height) {
    check_declared_size(name, static_cast<std::uint64_t>(std::max<std::int64_t>(width, 0)),
                        static_cast<std::uint64_t>(std::max<std::int64_t>(height, 0)));
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxHeicPixels) {
      throw Error(kind.too_large, name, width, height);
    }
  };
  check_size(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));

  const ColourConversion colours = colours_of(handle.get());

  // Decoded with libheif's defaults: irot and imir applied, a grid's tiles put together. libheif 1.15 converts a
  // colour picture's YCbCr, and a grey (4:0:0) picture's one luma plane, to RGB planes whatever is asked for (its
  // own conversion, as heif-convert gives it), and its road from those to interleaved 8-bit RGB is only a copy (a
  // shift first for more than 8 bits), so the planes are taken as they are and interleaved straight into the
  // bands: one or two passes and picture-sized blocks fewer. A picture that comes out otherwise (none of the test
  // pictures does) is decoded again into interleaved RGB by libheif.
  const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
  const auto decode = [&](heif_colorspace colorspace, heif_chroma chroma) {
    heif_image* raw_image = nullptr;
    check(heif_decode_image(handle.get(), &raw_image, colorspace, chroma, nullptr), name, format);
    return std::unique_ptr<heif_image, ImageDeleter>(raw_image);
  };
  std::unique_ptr<heif_image, ImageDeleter> image = decode(heif_colorspace_undefined, heif_chroma_undefined);
  std::optional<RgbPlanes> planes = rgb_planes(image.get(), alpha);
  if (!planes) {
    image.reset();
    image = decode(heif_colorspace_RGB, alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    planes = interleaved_planes(image.get(), alpha);
    if (!planes) refuse_damaged(name, format, Message(Msg::Sentence, Message(Msg::DataDamaged)));
  }
  const std::int32_t width = planes->width;
  const std::int32_t height = planes->height;
  check_size(width, height);

  sink.begin(width, height, 1);
  for (std::int32_t y = 0; y < height; y += kBandRows) {
    const std::int32_t count = std::min(kBandRows, height - y);
    Pixel* out = sink.band(y, count);
    for (std::int32_t r = 0; r < count; ++r) {
      planes->row(y + r, out + static_cast<std::ptrdiff_t>(r) * width);
    }
    if (planes->alpha()) lay_over_white(out, static_cast<size_t>(count) * static_cast<size_t>(width));
    if (colours) colours.convert(out, static_cast<size_t>(count) * static_cast<size_t>(width));
    sink.band_done(y, count);
  }
}

}  // namespace tessary::decode
