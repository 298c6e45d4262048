// Picking the decoder for a picture file, and turning pictures upright.
#include "pipeline/decode.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

#include "pipeline/bmp.h"
#include "pipeline/frame.h"
#include "pipeline/byte_source.h"
#include "pipeline/isolated_decode.h"
#include "pipeline/jpeg_decode.h"
#include "pipeline/mapped_file.h"
#include "pipeline/pixel_sink.h"
#include "pipeline/wic_decode.h"

namespace tessary::pipeline {
namespace {

// Outside pictures WIC decodes: in a child process for the Open command, and after their header checks.
bool decoded_apart(PictureFormat format) {
  return format == PictureFormat::Bitmap || format == PictureFormat::Tiff || format == PictureFormat::Icon ||
         format == PictureFormat::Png;
}

// Bitmaps keep no alpha: their fourth byte is ignored.
bool keeps_alpha(PictureFormat format) { return format != PictureFormat::Bitmap; }

// JPEG through the linked libjpeg-turbo, the other kinds through the system's imaging component.
void decode_file(const std::wstring& path, PictureFormat format, PixelSink& sink) {
  if (format == PictureFormat::Metafile) throw metafile_conversion_error();
  if (format == PictureFormat::Jpeg) {
    const std::unique_ptr<ByteSource> bytes = open_file_bytes(path);
    jpeg_decode(*bytes, path, sink);
  } else {
    // Their headers checked first, then the file's bytes read in place.
    const MappedFile file(path);
    check_picture_headers(file.bytes(), path, format);
    wic_decode_memory(file.bytes(), path, format, sink, keeps_alpha(format));
  }
}

void decode_memory(std::span<const std::uint8_t> bytes, const std::wstring& name, PictureFormat format,
                   PixelSink& sink) {
  if (format == PictureFormat::Metafile) throw metafile_conversion_error();
  if (format == PictureFormat::Jpeg) {
    MemoryBytes memory(bytes);
    jpeg_decode(memory, name, sink);
  } else {
    wic_decode_memory(bytes, name, format, sink, keeps_alpha(format));
  }
}

// What the averaging sink is told of the region: nothing for the whole picture.
std::function<Rect(Size)> region_rule(PictureRegion region) {
  switch (region.kind) {
    case PictureRegion::Kind::Given: return [given = region.given](Size) { return given; };
    case PictureRegion::Kind::LargestFrame: return largest_frame;
    case PictureRegion::Kind::Whole: break;
  }
  return nullptr;
}

}  // namespace

Image decode_picture_file(const std::wstring& path, PictureFormat format) {
  WholePicture whole;
  decode_file(path, format, whole);
  // The decoder and its buffers are gone before the picture is turned.
  return std::move(whole).upright();
}

Image decode_picture_memory(std::span<const std::uint8_t> bytes, PictureFormat format, const std::wstring& name) {
  WholePicture whole;
  decode_memory(bytes, name, format, whole);
  return std::move(whole).upright();
}

NormalisedPicture decode_normalised(const std::wstring& path, PictureFormat format, Size target,
                                    PictureRegion region) {
  if (decoded_apart(format)) return decode_normalised_isolated(path, format, target, region);
  check_picture_size(target.width, target.height);
  AveragedPicture averaged(target, region_rule(region));
  decode_file(path, format, averaged);
  return {averaged.size, averaged.finish()};
}

NormalisedPicture decode_normalised_region(const std::wstring& path, PictureFormat format, Rect region, Size target) {
  return decode_normalised(path, format, target, {PictureRegion::Kind::Given, region});
}

NormalisedPicture decode_normalised_memory(std::span<const std::uint8_t> bytes, PictureFormat format, Size target,
                                           const std::wstring& name, PictureRegion region) {
  check_picture_size(target.width, target.height);
  AveragedPicture averaged(target, region_rule(region));
  decode_memory(bytes, name, format, averaged);
  return {averaged.size, averaged.finish()};
}

Image read_bmp_file_with_system_decoder(const std::wstring& path) {
  WholePicture whole;
  wic_decode_file(path, PictureFormat::Bitmap, whole, false, WicRefusal::InvalidBitmap);
  return std::move(whole.picture);
}

Image apply_orientation(Image picture, int orientation) {
  const std::int32_t w = picture.width(), h = picture.height();
  switch (orientation) {
    case 2:  // mirrored left-right
      for (std::int32_t y = 0; y < h; ++y) std::reverse(picture.row(y), picture.row(y) + w);
      return picture;
    case 3:  // turned 180 degrees
      std::reverse(picture.data(), picture.data() + static_cast<size_t>(w) * static_cast<size_t>(h));
      return picture;
    case 4:  // mirrored top-bottom
      for (std::int32_t y = 0; y < h / 2; ++y) std::swap_ranges(picture.row(y), picture.row(y) + w, picture.row(h - 1 - y));
      return picture;
    case 5:
    case 6:
    case 7:
    case 8: {
      // Width and height change places. Output pixel (x, y) comes from source index origin + x*step_x +
      // y*step_y: 5 transposed (source (y, x)), 6 turned clockwise (source (y, h-1-x)), 7 transversed
      // (source (w-1-y, h-1-x)), 8 turned anticlockwise (source (w-1-y, x)).
      const std::ptrdiff_t row = w;
      const bool from_bottom = orientation == 6 || orientation == 7;
      const bool from_right = orientation == 7 || orientation == 8;
      const std::ptrdiff_t origin = (from_bottom ? (h - 1) * row : 0) + (from_right ? w - 1 : 0);
      const std::ptrdiff_t step_x = from_bottom ? -row : row;
      const std::ptrdiff_t step_y = from_right ? -1 : 1;
      Image turned(h, w);
      const Pixel* in = picture.data();
      for (std::int32_t y = 0; y < w; ++y) {
        Pixel* out = turned.row(y);
        const Pixel* source = in + origin + y * step_y;
        for (std::int32_t x = 0; x < h; ++x) out[x] = source[x * step_x];
      }
      return turned;
    }
    default:
      return picture;
  }
}

}  // namespace tessary::pipeline
