// What is asked of a decoder and what it answers: the request's and the answer's types, shared by the callers
// (decode.h), the decoder service (decoder_service.h), the decoder process (decoder_child.h) and the readers that
// answer it in this process (decode_here.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pixels/image.h"
#include "decode/picture_format.h"

namespace tessary::decode {

// A picture brought to the source size while it is decoded: what the Open command keeps.
struct NormalisedPicture {
  Size size;     // the picture's own size, upright (after its EXIF orientation); a metafile's bounds
  Image pixels;  // the picture normalised to the target size, or a metafile drawn over it (drawn)
  bool drawn = false;  // a metafile, drawn rather than averaged
  // Want::Subject (no pixels then): the faces found, most certain first, and without faces the attention map's
  // subject, in pixels of the upright picture (size).
  std::vector<Rect> faces{};
  std::optional<Rect> attention{};
  // A request for the picture on the clipboard (DecodeRequest::from_clipboard): the format its bytes were taken
  // in, Dib or Png.
  std::optional<PictureFormat> pasted_format = std::nullopt;
};

// The most faces a subject's answer holds: the detector's most certain ones (a crowd's smallest faces decide
// nothing, and the frame's choice takes the largest 32 of them).
inline constexpr std::int32_t kMaxAnsweredFaces = 64;

// Which part of the upright picture is averaged: all of it (squashed to the target, by default), a given
// rectangle (the window's frame), the largest centred 2:3 frame (largest_frame; the batch tool's --fit crop) or
// the largest centred square (largest_square; the nine-grid), the last two chosen once the decoder has read
// the picture's size.
struct PictureRegion {
  enum class Kind : std::int32_t { Whole, Given, LargestFrame, LargestSquare };
  Kind kind = Kind::Whole;
  Rect given{};
};

struct DecodeRequest {
  enum class Want : std::int32_t {
    Average,  // the picture (or region of it) area-averaged to target, upright; a metafile is refused
    Render,   // a metafile drawn over the whole of target, as a box on the screen shows it
    // Whichever the picture's kind takes: a raster picture averaged to target as Average does, a metafile
    // (by its bytes, or by format when they show no kind) drawn over the whole of shown as Render does. The
    // answer says which (NormalisedPicture::drawn).
    AverageOrDraw,
    // Where the picture's subject is: the picture decoded once to a copy of at most kFaceSearchMost pixels a
    // side (reduced while it is decoded where the reader can), its faces found on it, and without faces the
    // attention map's subject on a small copy of it. No pixels come back; target is not used. A metafile is
    // refused.
    Subject,
  };
  PictureFormat format = PictureFormat::Jpeg;
  // The picture's file; for given bytes, the name that stands for them in messages.
  std::wstring path;
  // The picture's bytes, read instead of the file when given (a pasted picture).
  std::optional<std::span<const std::uint8_t>> bytes;
  Want want = Want::Average;
  Size target{320, 480};
  PictureRegion region{};
  Size shown{};  // AverageOrDraw: the size a metafile is drawn at
  // The threads the decode may keep busy at once (its averaging in parts, a reader's own threads); 0: the
  // decoding process's thread_allowance() (base/processors.h).
  std::uint32_t threads = 0;
  // The picture on the clipboard instead: the decoder process takes its bytes from the clipboard itself
  // (decode/clipboard_picture.h), writes them to path (a new file, which later requests name as an opened
  // file), and then reads that file as the format they came in (the answer's pasted_format).
  bool from_clipboard = false;
  // Average: the answer's rows handed on as they are finished, every band_rows of them (DecoderService's
  // receive_in_bands); 0: the answer whole at the end.
  std::int32_t band_rows = 0;
};

// The size of the pixels the answer to request holds: target, or for a metafile drawn by AverageOrDraw, shown;
// none for Subject.
inline Size answer_pixels_size(const DecodeRequest& request, bool drawn) {
  if (request.want == DecodeRequest::Want::Subject) return {0, 0};
  return drawn && request.want == DecodeRequest::Want::AverageOrDraw ? request.shown : request.target;
}

}  // namespace tessary::decode
