// A kind of picture file, as one record: its names, its content signature, the check of its headers before its
// reader sees it, its reader (or, for a metafile, its drawing). Each kind is one file under kinds/ holding its
// record (kNAMEKind), its signature, its header check, its reader, its alpha rule and its limits; kind_list.h
// registers it by one line. A record holds plain functions, so that the kinds' files stay free of one another
// and of the decoder service (each reader builds natively, alone, for the fuzzing and sanitizer builds).
//
// The header checks are pure functions over a byte span: no windows.h, no allocation beyond a small bounded
// list, so that an absurd or looping file is refused cheaply, before anything is allocated, and a fuzzer can
// call them directly. They refuse only what they are sure of (a declared size over kMaxPixels, a directory that
// loops or lies outside the file, too many entries); anything else they cannot make sense of is left to the
// reader, which gives its own reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>

#include "base/message.h"
#include "decode/decode_request.h"
#include "decode/picture_format.h"

namespace tessary {
class ByteSource;
}

namespace tessary::decode {

class PixelSink;

// What a kind's header check found.
struct HeaderCheck {
  enum class Verdict {
    Unchecked,  // the structure could not be read far enough: the reader decides
    Fits,       // width x height, within kMaxPixels
    TooLarge,   // width x height is over kMaxPixels (or the tiles of a TIFF are)
    Refused,    // the structure is unusable: reason says why
  };
  Verdict verdict = Verdict::Unchecked;
  std::uint64_t width = 0, height = 0;  // Fits, TooLarge: the declared size
  std::optional<Message> reason;        // Refused: a sentence, e.g. "Its first directory points to itself."
  std::size_t icon_entry = 0;           // icons, Fits: the picture to decode (largest, then most colours)
  std::size_t tiles = 0;                // HEIF (HEIC, AVIF): the most tiles any of its grids has, 0 without grids
};

// The most names one kind has: JPEG's five.
inline constexpr std::size_t kMaxKindExtensions = 5;

struct PictureKind {
  PictureFormat format;
  // Lower case, without the dot; null after the last; none: not opened by name.
  const wchar_t* extensions[kMaxKindExtensions];
  // The open dialog's name for the files of each extension: the two extensions of a metafile are two kinds
  // there, enhanced and Windows metafiles.
  const wchar_t* dialog_names[kMaxKindExtensions];
  Msg described;  // how refusals name the kind: "is damaged or not <described>"; a message without parts
  // Whether a file's first bytes (as many as there are, up to kSniffedBytes) are this kind's; null: a kind never
  // told by its bytes.
  bool (*signature)(std::span<const std::uint8_t> head);
  // The check of the file's own structure before its reader sees it; null when the reader checks as it goes.
  HeaderCheck (*check)(std::span<const std::uint8_t> file);
  // Reads the whole file from memory into the sink (name stands for it in messages); null for a kind that is
  // never read to pixels, but drawn.
  void (*read)(std::span<const std::uint8_t> file, const std::wstring& name, PixelSink& sink);
  // Reads the file as it streams in, a buffer at a time, where the kind allows it; null: read from memory.
  void (*stream)(ByteSource& bytes, const std::wstring& name, PixelSink& sink);
  // A kind drawn rather than read (a metafile): the file drawn stretched over the whole of target, with its own
  // size; null for the kinds read to pixels.
  NormalisedPicture (*draw)(std::span<const std::uint8_t> file, const std::wstring& name, Size target);
};

// Every kind's record, each defined in its own file.
#define TESSARY_DECLARE_PICTURE_KIND(name) extern const PictureKind k##name##Kind;
TESSARY_PICTURE_KINDS(TESSARY_DECLARE_PICTURE_KIND)
#undef TESSARY_DECLARE_PICTURE_KIND

// Bytes a signature sees at most: an enhanced metafile's " EMF" ends at byte 44.
inline constexpr std::size_t kSniffedBytes = 44;

// Whether bytes stand in head at `at`.
bool bytes_at(std::span<const std::uint8_t> head, std::initializer_list<std::uint8_t> bytes, std::size_t at = 0);

// A header check's answer for a declared size: Unchecked when either side is 0 (the reader says what is wrong),
// TooLarge over kMaxPixels, else Fits.
HeaderCheck declared_size(std::uint64_t width, std::uint64_t height);
// A header check's refusal, for the reason given.
HeaderCheck header_refusal(Message reason);

// What a reader checks on the size a file declares, before anything is allocated: throws Error naming the
// picture file (name) unless 1 <= width and 1 <= height, and PictureTooLarge (image.h, naming the file) unless
// width * height <= kMaxPixels, computed in 64 bits.
void check_declared_size(const std::wstring& name, std::uint64_t width, std::uint64_t height);

// The kind as refusals name it ("a JPEG picture"), a message of its own.
Message kind_name(const PictureKind& kind);

}  // namespace tessary::decode
