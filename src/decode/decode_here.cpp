// The readers behind the decoder service, and the in-process decoding of the program's own pictures.
#include "decode/decode_here.h"

#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include "decode/clipboard_dib.h"
#include "decode/metafile_render.h"
#include "pipeline/bmp.h"
#include "pipeline/byte_source.h"
#include "pipeline/frame.h"
#include "pipeline/jpeg_decode.h"
#include "pipeline/mapped_file.h"
#include "pipeline/pixel_sink.h"
#include "pipeline/wic_decode.h"

namespace tessary::pipeline {
namespace {

// Bitmaps keep no alpha: their fourth byte is ignored.
bool keeps_alpha(PictureFormat format) { return format != PictureFormat::Bitmap; }

// A picture already in pixels (a clipboard bitmap), handed to the sink as a decoder would.
void feed(const Image& picture, PixelSink& sink) {
  sink.begin(picture.width(), picture.height(), 1);
  Pixel* rows = sink.band(0, picture.height());
  std::memcpy(rows, picture.data(),
              static_cast<std::size_t>(picture.width()) * static_cast<std::size_t>(picture.height()) * sizeof(Pixel));
  sink.band_done(0, picture.height());
}

void decode_memory(std::span<const std::uint8_t> bytes, const std::wstring& name, PictureFormat format,
                   PixelSink& sink) {
  switch (format) {
    case PictureFormat::Metafile: throw metafile_conversion_error();
    case PictureFormat::Jpeg: {
      MemoryBytes memory(bytes);
      jpeg_decode(memory, name, sink);
      return;
    }
    case PictureFormat::Dib: feed(image_from_dib(bytes), sink); return;
    default: wic_decode_memory(bytes, name, format, sink, keeps_alpha(format)); return;
  }
}

// JPEG streamed from the file; the other kinds' headers checked first, then the file's bytes read in place.
void decode_file(const std::wstring& path, PictureFormat format, PixelSink& sink) {
  if (format == PictureFormat::Metafile) throw metafile_conversion_error();
  if (format == PictureFormat::Jpeg) {
    const std::unique_ptr<ByteSource> bytes = open_file_bytes(path);
    jpeg_decode(*bytes, path, sink);
  } else {
    const MappedFile file(path);
    check_picture_headers(file.bytes(), path, format);
    decode_memory(file.bytes(), path, format, sink);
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

NormalisedPicture decode_here(const DecodeRequest& request) {
  if (request.want == DecodeRequest::Want::Render) {
    if (request.bytes) return render_metafile(*request.bytes, request.path, request.target);
    const MappedFile file(request.path);
    return render_metafile(file.bytes(), request.path, request.target);
  }
  check_picture_size(request.target.width, request.target.height);
  AveragedPicture averaged(request.target, region_rule(request.region));
  if (request.bytes) {
    check_picture_headers(*request.bytes, request.path, request.format);
    decode_memory(*request.bytes, request.path, request.format, averaged);
  } else {
    decode_file(request.path, request.format, averaged);
  }
  return {averaged.size, averaged.finish()};
}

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

}  // namespace tessary::pipeline
