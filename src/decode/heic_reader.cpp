#include "decode/heic_reader.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include <libheif/heif.h>

#include "base/error.h"
#include "base/image.h"
#include "decode/picture_kinds.h"

namespace tessary::decode {
namespace {

[[noreturn]] void refuse(const std::wstring& name, Message reason) {
  throw Error(Msg::PictureDamaged, name, picture_kind_name(PictureFormat::Heic), std::move(reason));
}

// libheif's reasons are English sentences of its own; the user gets one of ours, in the user's language.
[[noreturn]] void refuse(const std::wstring& name, const heif_error& error) {
  switch (error.code) {
    case heif_error_Unsupported_filetype:
    case heif_error_Unsupported_feature:
      refuse(name, Message(Msg::UnreadFeature));
    case heif_error_Memory_allocation_error:
      if (error.subcode == heif_suberror_Security_limit_exceeded) refuse(name, Message(Msg::HeicSizesBeyondReach));
      refuse(name, Message(Msg::Sentence, Message(Msg::NotEnoughMemory)));
    default:
      if (error.subcode == heif_suberror_End_of_data) refuse(name, Message(Msg::Sentence, Message(Msg::FileEndsTooEarly)));
      refuse(name, Message(Msg::Sentence, Message(Msg::DataDamaged)));
  }
}

void check(const heif_error& error, const std::wstring& name) {
  if (error.code != heif_error_Ok) refuse(name, error);
}

struct ContextDeleter {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleDeleter {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageDeleter {
  void operator()(heif_image* image) const { heif_image_release(image); }
};

// Rows handed to the sink at a time.
constexpr std::int32_t kBandRows = 64;

// The decoded picture's samples, 8 bits each: R, G, B (and A) planes, or one interleaved plane whose samples are
// step bytes apart (the four planes then point into it, one byte after another).
struct RgbPlanes {
  std::int32_t width = 0;
  std::int32_t height = 0;
  const std::uint8_t* r = nullptr;
  const std::uint8_t* g = nullptr;
  const std::uint8_t* b = nullptr;
  const std::uint8_t* a = nullptr;  // none for an opaque picture
  std::ptrdiff_t stride[4] = {};    // of r, g, b, a
  std::ptrdiff_t step = 1;

  // Row y as 0xAARRGGBB (alpha 0 when opaque).
  void row(std::int32_t y, Pixel* out) const {
    const std::uint8_t* in_r = r + y * stride[0];
    const std::uint8_t* in_g = g + y * stride[1];
    const std::uint8_t* in_b = b + y * stride[2];
    if (step == 1) {
      if (a) {
        const std::uint8_t* in_a = a + y * stride[3];
        for (std::int32_t x = 0; x < width; ++x)
          out[x] = (Pixel{in_a[x]} << 24) | (Pixel{in_r[x]} << 16) | (Pixel{in_g[x]} << 8) | in_b[x];
      } else {
        for (std::int32_t x = 0; x < width; ++x) out[x] = (Pixel{in_r[x]} << 16) | (Pixel{in_g[x]} << 8) | in_b[x];
      }
      return;
    }
    const std::uint8_t* in_a = a ? a + y * stride[3] : nullptr;
    for (std::int32_t x = 0; x < width; ++x) {
      const std::ptrdiff_t i = x * step;
      out[x] = (in_a ? Pixel{in_a[i]} << 24 : 0) | (Pixel{in_r[i]} << 16) | (Pixel{in_g[i]} << 8) | in_b[i];
    }
  }
};

// The plane of channel, when the picture has it at its own full size and 8 bits a sample.
const std::uint8_t* full_plane(const heif_image* image, heif_channel channel, std::int32_t width,
                               std::int32_t height, std::ptrdiff_t min_stride, std::ptrdiff_t& stride) {
  if (!heif_image_has_channel(image, channel) || heif_image_get_bits_per_pixel_range(image, channel) != 8 ||
      heif_image_get_width(image, channel) != width || heif_image_get_height(image, channel) != height) {
    return nullptr;
  }
  int plane_stride = 0;
  const std::uint8_t* plane = heif_image_get_plane_readonly(image, channel, &plane_stride);
  if (plane == nullptr || plane_stride < min_stride) return nullptr;
  stride = plane_stride;
  return plane;
}

// A picture libheif gave as 8-bit RGB planes of one size (alpha taken only when the handle declares it, as the
// interleaved road does); nothing for any other layout.
std::optional<RgbPlanes> rgb_planes(const heif_image* image, bool alpha) {
  if (heif_image_get_colorspace(image) != heif_colorspace_RGB || heif_image_get_chroma_format(image) != heif_chroma_444)
    return std::nullopt;
  RgbPlanes planes;
  planes.width = heif_image_get_width(image, heif_channel_R);
  planes.height = heif_image_get_height(image, heif_channel_R);
  if (planes.width <= 0 || planes.height <= 0) return std::nullopt;
  planes.r = full_plane(image, heif_channel_R, planes.width, planes.height, planes.width, planes.stride[0]);
  planes.g = full_plane(image, heif_channel_G, planes.width, planes.height, planes.width, planes.stride[1]);
  planes.b = full_plane(image, heif_channel_B, planes.width, planes.height, planes.width, planes.stride[2]);
  if (!planes.r || !planes.g || !planes.b) return std::nullopt;
  if (alpha && heif_image_has_channel(image, heif_channel_Alpha)) {
    planes.a = full_plane(image, heif_channel_Alpha, planes.width, planes.height, planes.width, planes.stride[3]);
    if (!planes.a) return std::nullopt;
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
  planes.r = rows;
  planes.g = rows + 1;
  planes.b = rows + 2;
  if (alpha) planes.a = rows + 3;
  for (std::ptrdiff_t& s : planes.stride) s = stride;
  return planes;
}

}  // namespace

void heic_decode(std::span<const std::uint8_t> file, const std::wstring& name, PixelSink& sink) {
  const std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
  if (!context) refuse(name, Message(Msg::Sentence, Message(Msg::NotEnoughMemory)));
  check(heif_context_read_from_memory_without_copy(context.get(), file.data(), file.size(), nullptr), name);

  heif_image_handle* raw_handle = nullptr;
  check(heif_context_get_primary_image_handle(context.get(), &raw_handle), name);
  const std::unique_ptr<heif_image_handle, HandleDeleter> handle(raw_handle);
  const auto check_size = [&name](std::int64_t width, std::int64_t height) {
    check_declared_size(name, static_cast<std::uint64_t>(std::max<std::int64_t>(width, 0)),
                        static_cast<std::uint64_t>(std::max<std::int64_t>(height, 0)));
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxHeicPixels) {
      throw Error(Msg::HeicTooLarge, name, width, height);
    }
  };
  check_size(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));

  if (heif_image_handle_get_color_profile_type(handle.get()) == heif_color_profile_type_prof ||
      heif_image_handle_get_color_profile_type(handle.get()) == heif_color_profile_type_rICC) {
    std::vector<std::uint8_t> profile(heif_image_handle_get_raw_color_profile_size(handle.get()));
    if (!profile.empty() &&
        heif_image_handle_get_raw_color_profile(handle.get(), profile.data()).code == heif_error_Ok) {
      sink.colour_profile(profile);
    }
  }

  // Decoded with libheif's defaults: irot and imir applied, a grid's tiles put together. libheif 1.15 converts a
  // colour picture's YCbCr to RGB planes whatever is asked for (its own conversion, as heif-convert gives it), and
  // interleaving those is only a copy, so the planes are taken as they are and interleaved straight into the
  // bands: one pass and one picture-sized block fewer. A picture that comes out otherwise (grey, more than 8 bits)
  // is decoded again into interleaved RGB by libheif itself.
  const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
  const auto decode = [&](heif_colorspace colorspace, heif_chroma chroma) {
    heif_image* raw_image = nullptr;
    check(heif_decode_image(handle.get(), &raw_image, colorspace, chroma, nullptr), name);
    return std::unique_ptr<heif_image, ImageDeleter>(raw_image);
  };
  std::unique_ptr<heif_image, ImageDeleter> image = decode(heif_colorspace_undefined, heif_chroma_undefined);
  std::optional<RgbPlanes> planes = rgb_planes(image.get(), alpha);
  if (!planes) {
    image.reset();
    image = decode(heif_colorspace_RGB, alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    planes = interleaved_planes(image.get(), alpha);
    if (!planes) refuse(name, Message(Msg::Sentence, Message(Msg::DataDamaged)));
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
    if (planes->a) lay_over_white(out, static_cast<size_t>(count) * static_cast<size_t>(width));
    sink.band_done(y, count);
  }
}

}  // namespace tessary::decode
