#include "decode/heic_reader.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <libheif/heif.h>

#include "base/error.h"
#include "base/image.h"
#include "decode/colour_profile.h"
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

  const ColourConversion colours = colours_of(handle.get());

  // Decoded with libheif's defaults: irot and imir applied, a grid's tiles put together.
  const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
  heif_image* raw_image = nullptr;
  check(heif_decode_image(handle.get(), &raw_image, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr),
        name);
  const std::unique_ptr<heif_image, ImageDeleter> image(raw_image);
  const std::int32_t width = heif_image_get_width(image.get(), heif_channel_interleaved);
  const std::int32_t height = heif_image_get_height(image.get(), heif_channel_interleaved);
  check_size(width, height);
  int stride = 0;
  const std::uint8_t* rows = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  if (rows == nullptr || stride < width * (alpha ? 4 : 3)) refuse(name, Message(Msg::Sentence, Message(Msg::DataDamaged)));

  sink.begin(width, height, 1);
  for (std::int32_t y = 0; y < height; y += kBandRows) {
    const std::int32_t count = std::min(kBandRows, height - y);
    Pixel* out = sink.band(y, count);
    for (std::int32_t r = 0; r < count; ++r) {
      const std::uint8_t* in = rows + static_cast<std::ptrdiff_t>(y + r) * stride;
      Pixel* row = out + static_cast<std::ptrdiff_t>(r) * width;
      if (alpha) {
        for (std::int32_t x = 0; x < width; ++x, in += 4)
          row[x] = (Pixel{in[3]} << 24) | (Pixel{in[0]} << 16) | (Pixel{in[1]} << 8) | in[2];
      } else {
        for (std::int32_t x = 0; x < width; ++x, in += 3) row[x] = (Pixel{in[0]} << 16) | (Pixel{in[1]} << 8) | in[2];
      }
    }
    if (alpha) lay_over_white(out, static_cast<size_t>(count) * static_cast<size_t>(width));
    if (colours) colours.convert(out, static_cast<size_t>(count) * static_cast<size_t>(width));
    sink.band_done(y, count);
  }
}

}  // namespace tessary::decode
