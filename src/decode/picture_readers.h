// How each kind of picture is read: the decoding half of each kind's record (the kinds table in
// decode/picture_kinds.h holds the names: extensions, the open dialog's names, how refusals name the kind). A
// new kind is a row there, a row here, and its reader. Kept apart so that the kinds' names stay free of the
// libraries, for the native fuzzing builds.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/byte_source.h"
#include "decode/picture_headers.h"
#include "decode/picture_kinds.h"
#include "decode/pixel_sink.h"

namespace tessary::decode {

struct PictureReader {
  PictureFormat format;
  // The check of the file's own structure before its reader sees it (picture_headers.h); null when the reader
  // makes its own checks as it goes.
  HeaderCheck (*check)(std::span<const std::uint8_t> file);
  // Reads the whole file from memory into the sink; null for a kind that is never read to pixels (a metafile,
  // drawn instead).
  void (*read)(std::span<const std::uint8_t> file, const std::wstring& name, PixelSink& sink);
  // Reads the file as it streams in, a buffer at a time, where the kind allows it; null: read from memory.
  void (*stream)(ByteSource& bytes, const std::wstring& name, PixelSink& sink);
};

const PictureReader& picture_reader(PictureFormat format);

// The kind's structure check over the file, as errors naming path: a declared size over kMaxPixels in the
// wording the readers use, an unusable structure as "is damaged or not <kind>. <reason>". What the check cannot
// make sense of is left to the reader.
void check_picture_headers(std::span<const std::uint8_t> file, const std::wstring& path, PictureFormat format);

}  // namespace tessary::decode
