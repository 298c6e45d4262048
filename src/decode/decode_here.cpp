// The readers behind the decoder service, and the in-process decoding of the program's own pictures.
#include "decode/decode_here.h"

#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include "base/byte_source.h"
#include "pixels/frame.h"
#include "base/mapped_file.h"
#include "decode/decode.h"
#include "decode/picture_kinds.h"
#include "decode/pixel_sink.h"
#include "decode/refusal.h"

namespace tessary::decode {
namespace {

// The kind's header check over the file, as errors naming path: a declared size over kMaxPixels in the wording
// the readers use, an unusable structure as refuse_damaged words it. What the check cannot make sense of is left
// to the reader.
void check_headers(const PictureKind& kind, std::span<const std::uint8_t> file, const std::wstring& path) {
  if (kind.check == nullptr) return;
  const HeaderCheck check = kind.check(file);
  switch (check.verdict) {
    case HeaderCheck::Verdict::TooLarge:
      check_declared_size(path, check.width, check.height);  // throws
      return;
    case HeaderCheck::Verdict::Refused:
      refuse_damaged(path, kind, *check.reason);
    case HeaderCheck::Verdict::Fits:
    case HeaderCheck::Verdict::Unchecked:
      return;
  }
}

// The kind of format, when it is read to pixels.
const PictureKind& read_kind(PictureFormat format) {
  const PictureKind& kind = picture_kind(format);
  if (kind.read == nullptr) throw metafile_conversion_error();
  return kind;
}

// The kind's reader over bytes in memory, after its header check.
void read_memory(const PictureKind& kind, std::span<const std::uint8_t> bytes, const std::wstring& name,
                 PixelSink& sink) {
  if (kind.read == nullptr) throw metafile_conversion_error();
  check_headers(kind, bytes, name);
  kind.read(bytes, name, sink);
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

// A picture file opened and its first bytes read: its kind is the one they show (a PNG named .jpg or .emf is a
// PNG), or the one its name says when they show none.
class OpenedFile {
 public:
  OpenedFile(const std::wstring& path, PictureFormat named) : path_(path), bytes_(open_file_bytes(path)) {
    while (got_ < kSniffedBytes) {
      const size_t n = bytes_->read(head_ + got_, kSniffedBytes - got_);
      if (n == 0) break;
      got_ += n;
    }
    kind_ = &picture_kind(format_for_content({head_, got_}).value_or(named));
  }

  const PictureKind& kind() const { return *kind_; }

  // Read into the sink: streamed where the kind allows it; otherwise the file's bytes mapped and read in place.
  void read(PixelSink& sink) {
    if (kind_->read == nullptr) throw metafile_conversion_error();
    if (kind_->stream != nullptr) {
      AfterHead whole({head_, got_}, *bytes_);
      kind_->stream(whole, path_, sink);
      return;
    }
    bytes_.reset();
    const MappedFile file(path_);
    read_memory(*kind_, file.bytes(), path_, sink);
  }

  // A drawn kind's file drawn over target.
  NormalisedPicture draw(Size target) {
    bytes_.reset();
    const MappedFile file(path_);
    return kind_->draw(file.bytes(), path_, target);
  }

 private:
  const std::wstring& path_;
  std::unique_ptr<ByteSource> bytes_;
  std::uint8_t head_[kSniffedBytes];
  size_t got_ = 0;
  const PictureKind* kind_ = nullptr;
};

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

// A drawing, its pixels moved `into` when given.
NormalisedPicture drawn_into(NormalisedPicture drawn, Size target, Pixel* into) {
  drawn.drawn = true;
  if (into != nullptr && drawn.pixels.size() == target) {
    std::memcpy(into, drawn.pixels.data(),
                static_cast<size_t>(target.width) * static_cast<size_t>(target.height) * sizeof(Pixel));
    drawn.pixels = {};
  }
  return drawn;
}

}  // namespace

NormalisedPicture decode_here(const DecodeRequest& request, Pixel* into, const std::function<void()>& drawing_starts) {
  const bool render = request.want == DecodeRequest::Want::Render;
  // Render draws the picture as a metafile, whatever its bytes; the other requests read it as its kind.
  if (render) {
    if (drawing_starts) drawing_starts();
    const PictureKind& metafile = picture_kind(PictureFormat::Metafile);
    if (request.bytes) return drawn_into(metafile.draw(*request.bytes, request.path, request.target), request.target, into);
    const MappedFile file(request.path);
    return drawn_into(metafile.draw(file.bytes(), request.path, request.target), request.target, into);
  }
  check_picture_size(request.target.width, request.target.height);
  const bool may_draw = request.want == DecodeRequest::Want::AverageOrDraw;
  if (request.bytes) {
    const PictureKind& kind = picture_kind(request.format);
    if (kind.draw != nullptr && may_draw) {
      if (drawing_starts) drawing_starts();
      return drawn_into(kind.draw(*request.bytes, request.path, request.shown), request.shown, into);
    }
    AveragedPicture averaged(request.target, region_rule(request.region), into);
    read_memory(kind, *request.bytes, request.path, averaged);
    return {averaged.size, averaged.finish()};
  }
  OpenedFile file(request.path, request.format);
  if (file.kind().draw != nullptr && may_draw) {
    if (drawing_starts) drawing_starts();
    return drawn_into(file.draw(request.shown), request.shown, into);
  }
  AveragedPicture averaged(request.target, region_rule(request.region), into);
  file.read(averaged);
  return {averaged.size, averaged.finish()};
}

Image decode_picture_file(const std::wstring& path, PictureFormat format) {
  WholePicture whole;
  OpenedFile(path, format).read(whole);
  // The decoder and its buffers are gone before the picture is turned.
  return std::move(whole).upright();
}

Image decode_picture_memory(std::span<const std::uint8_t> bytes, PictureFormat format, const std::wstring& name) {
  WholePicture whole;
  read_kind(format).read(bytes, name, whole);
  return std::move(whole).upright();
}

NormalisedPicture decode_normalised_memory(std::span<const std::uint8_t> bytes, PictureFormat format, Size target,
                                           const std::wstring& name, PictureRegion region) {
  check_picture_size(target.width, target.height);
  AveragedPicture averaged(target, region_rule(region));
  read_kind(format).read(bytes, name, averaged);
  return {averaged.size, averaged.finish()};
}

}  // namespace tessary::decode
