// The readers behind the decoder service, and the in-process decoding of the program's own pictures.
#include "decode/decode_here.h"

#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include "decode/metafile_render.h"
#include "decode/picture_readers.h"
#include "base/byte_source.h"
#include "pixels/frame.h"
#include "base/mapped_file.h"
#include "decode/pixel_sink.h"

namespace tessary::decode {
namespace {

void decode_memory(std::span<const std::uint8_t> bytes, const std::wstring& name, PictureFormat format,
                   PixelSink& sink) {
  const PictureReader& reader = picture_reader(format);
  if (reader.read == nullptr) throw metafile_conversion_error();
  reader.read(bytes, name, sink);
}

// The first bytes read to find the kind, then the rest of the file.
class AfterHead final : public ByteSource {
 public:
  AfterHead(std::span<const std::uint8_t> head, ByteSource& rest) : head_(head), rest_(rest) {}
  size_t read(std::uint8_t* buffer, size_t size) override {
    const size_t from_head = head_.read(buffer, size);
    return from_head > 0 ? from_head : rest_.read(buffer, size);
  }

 private:
  MemoryBytes head_;
  ByteSource& rest_;
};

// Read as the kind its first bytes show (a PNG named .jpg or .emf is read as a PNG), or as the kind its name says
// when they show none; a metafile, by its bytes or by its name, is drawn, never read to pixels. Streamed from the
// file where the kind allows it; otherwise the headers checked first, then the file's bytes read in place.
void decode_file(const std::wstring& path, PictureFormat named, PixelSink& sink) {
  std::unique_ptr<ByteSource> bytes = open_file_bytes(path);
  std::uint8_t head[kSniffedBytes];
  size_t got = 0;
  while (got < kSniffedBytes) {
    const size_t n = bytes->read(head + got, kSniffedBytes - got);
    if (n == 0) break;
    got += n;
  }
  const PictureFormat format = format_for_content({head, got}).value_or(named);
  const PictureReader& reader = picture_reader(format);
  if (reader.read == nullptr) throw metafile_conversion_error();
  if (reader.stream != nullptr) {
    AfterHead whole({head, got}, *bytes);
    reader.stream(whole, path, sink);
  } else {
    bytes.reset();
    const MappedFile file(path);
    check_picture_headers(file.bytes(), path, format);
    reader.read(file.bytes(), path, sink);
  }
}

// What the averaging sink is told of the region: nothing for the whole picture.
std::function<Rect(Size)> region_rule(PictureRegion region) {
  switch (region.kind) {
    case PictureRegion::Kind::Given: return [given = region.given](Size) { return given; };
    case PictureRegion::Kind::LargestFrame: return largest_frame;
    case PictureRegion::Kind::LargestSquare: return largest_square;
    case PictureRegion::Kind::Whole: break;
  }
  return nullptr;
}

}  // namespace

NormalisedPicture decode_here(const DecodeRequest& request, Pixel* into) {
  if (request.want == DecodeRequest::Want::Render) {
    NormalisedPicture drawn;
    if (request.bytes) {
      drawn = render_metafile(*request.bytes, request.path, request.target);
    } else {
      const MappedFile file(request.path);
      drawn = render_metafile(file.bytes(), request.path, request.target);
    }
    if (into != nullptr && drawn.pixels.size() == request.target) {
      std::memcpy(into, drawn.pixels.data(),
                  static_cast<size_t>(request.target.width) * static_cast<size_t>(request.target.height) * sizeof(Pixel));
      drawn.pixels = {};
    }
    return drawn;
  }
  check_picture_size(request.target.width, request.target.height);
  AveragedPicture averaged(request.target, region_rule(request.region), into);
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

}  // namespace tessary::decode
