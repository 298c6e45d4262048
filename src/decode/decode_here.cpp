// The readers behind the decoder service, and the in-process decoding of the program's own pictures.
#include "decode/decode_here.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include "base/byte_source.h"
#include "pixels/attention.h"
#include "pixels/frame.h"
#include "pixels/normalise.h"
#include "base/mapped_file.h"
#include "decode/decode.h"
#include "decode/face_detector.h"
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

// The copy a subject is looked for on: the upright picture as decoded when its long side lies between
// kFaceSearchLeast and kFaceSearchMost (the detector searches it at its own size), else averaged to a long side of
// kFaceSearchSide (or kept at its own size when it is smaller). A JPEG is decoded reduced to the fewest eighths
// of its sides that leave the long side at least kFaceSearchLeast, so that a 4000 x 3000 photo is decoded at a
// quarter of its pixels straight into the copy, with nothing averaged.
class SearchCopy final : public PixelSink {
 public:
  int eighths_for(std::int32_t width, std::int32_t height) override {
    stored_ = {width, height};
    const std::int64_t long_side = std::max(width, height);
    int eighths = 1;
    while (eighths < 8 && (long_side * eighths + 7) / 8 < kFaceSearchLeast) ++eighths;
    return eighths;
  }
  void begin(std::int32_t width, std::int32_t height, int orientation) override {
    if (stored_.width == 0) stored_ = {width, height};  // a reader that decodes at the stored size only
    const bool turned = orientation >= 5 && orientation <= 8;
    upright = turned ? Size{stored_.height, stored_.width} : stored_;
    const Size decoded = turned ? Size{height, width} : Size{width, height};
    const std::int32_t long_side = std::max(decoded.width, decoded.height);
    if (long_side <= kFaceSearchMost) {
      whole_ = std::make_unique<WholePicture>();
      whole_->begin(width, height, orientation);
      return;
    }
    auto scaled = [&](std::int32_t side) {
      return std::max<std::int32_t>(1, static_cast<std::int32_t>((static_cast<std::int64_t>(side) * kFaceSearchSide +
                                                                  long_side / 2) / long_side));
    };
    averaged_ = std::make_unique<AveragedPicture>(Size{scaled(decoded.width), scaled(decoded.height)});
    averaged_->begin(width, height, orientation);
  }
  Pixel* band(std::int32_t y, std::int32_t count) override {
    return whole_ ? whole_->band(y, count) : averaged_->band(y, count);
  }
  void band_done(std::int32_t y, std::int32_t count) override {
    if (averaged_) averaged_->band_done(y, count);
  }
  bool needs_clear_fourth_byte() const override { return false; }
  Image finish() {
    if (whole_) return std::move(*whole_).upright();
    return averaged_ ? averaged_->finish() : Image();
  }

  Size upright{};  // the picture's own size, upright

 private:
  Size stored_{};
  std::unique_ptr<WholePicture> whole_;
  std::unique_ptr<AveragedPicture> averaged_;
};

// The attention map's small copy: a long side of this many pixels.
constexpr std::int32_t kAttentionSide = 256;

// A box of the copy in pixels of the upright picture, widened to whole pixels and kept inside it.
Rect in_picture(Rect box, Size copy, Size picture) {
  auto down = [](std::int64_t v, std::int64_t to, std::int64_t from) { return static_cast<std::int32_t>(v * to / from); };
  auto up = [](std::int64_t v, std::int64_t to, std::int64_t from) {
    return static_cast<std::int32_t>((v * to + from - 1) / from);
  };
  return {std::clamp(down(box.left, picture.width, copy.width), 0, picture.width),
          std::clamp(down(box.top, picture.height, copy.height), 0, picture.height),
          std::clamp(up(box.right, picture.width, copy.width), 0, picture.width),
          std::clamp(up(box.bottom, picture.height, copy.height), 0, picture.height)};
}

// Where the picture's subject is (DecodeRequest::Want::Subject).
NormalisedPicture find_subject(const Image& copy, Size picture) {
  NormalisedPicture found{picture, Image(), false};
  if (copy.empty()) return found;
  for (const Rect& face : detect_faces(copy)) {
    if (static_cast<std::int32_t>(found.faces.size()) == kMaxAnsweredFaces) break;
    const Rect box = in_picture(face, copy.size(), picture);
    if (box.width() > 0 && box.height() > 0) found.faces.push_back(box);
  }
  if (!found.faces.empty()) return found;
  const std::int32_t long_side = std::max(copy.width(), copy.height());
  const std::int32_t side = std::min(long_side, kAttentionSide);
  auto scaled = [&](std::int32_t v) {
    return std::max<std::int32_t>(1, static_cast<std::int32_t>((static_cast<std::int64_t>(v) * side + long_side / 2) /
                                                               long_side));
  };
  found.attention = attention_subject(normalise(copy, scaled(copy.width()), scaled(copy.height())), picture);
  return found;
}

}  // namespace

NormalisedPicture decode_here(const DecodeRequest& request, Pixel* into, const std::function<void()>& drawing_starts,
                              const std::function<void(std::int32_t)>& rows_done) {
  const bool render = request.want == DecodeRequest::Want::Render;
  // Render draws the picture as a metafile, whatever its bytes; the other requests read it as its kind.
  if (render) {
    if (drawing_starts) drawing_starts();
    const PictureKind& metafile = picture_kind(PictureFormat::Metafile);
    if (request.bytes) return drawn_into(metafile.draw(*request.bytes, request.path, request.target), request.target, into);
    const MappedFile file(request.path);
    return drawn_into(metafile.draw(file.bytes(), request.path, request.target), request.target, into);
  }
  if (request.want == DecodeRequest::Want::Subject) {
    SearchCopy copy;
    if (request.bytes) {
      read_memory(picture_kind(request.format), *request.bytes, request.path, copy);
    } else {
      OpenedFile(request.path, request.format).read(copy);
    }
    const Image searched = copy.finish();
    return find_subject(searched, copy.upright);
  }
  check_picture_size(request.target.width, request.target.height);
  const bool may_draw = request.want == DecodeRequest::Want::AverageOrDraw;
  if (request.bytes) {
    const PictureKind& kind = picture_kind(request.format);
    if (kind.draw != nullptr && may_draw) {
      if (drawing_starts) drawing_starts();
      return drawn_into(kind.draw(*request.bytes, request.path, request.shown), request.shown, into);
    }
    AveragedPicture averaged(request.target, region_rule(request.region), into, rows_done);
    read_memory(kind, *request.bytes, request.path, averaged);
    return {averaged.size, averaged.finish()};
  }
  OpenedFile file(request.path, request.format);
  if (file.kind().draw != nullptr && may_draw) {
    if (drawing_starts) drawing_starts();
    return drawn_into(file.draw(request.shown), request.shown, into);
  }
  AveragedPicture averaged(request.target, region_rule(request.region), into, rows_done);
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
