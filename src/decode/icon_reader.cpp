/*
 * Decodes one picture out of an icon or cursor file: check_icon_header picks the directory entry,
 * and its verdict is settled before that entry is read. The entry's size and offset are then
 * checked against the file, and the bytes they span go to the PNG or the bitmap reader by their
 * first eight bytes. Either reader fills the caller's sink directly.
 */
#include "decode/icon_reader.h"

#include <algorithm>

#include "decode/bmp_reader.h"
#include "decode/png_reader.h"
#include "base/byte_reader.h"
#include "base/error.h"
#include "decode/picture_headers.h"
#include "decode/picture_kinds.h"
#include "decode/refusal.h"

namespace tessary::decode {
namespace {

bool starts_png(std::span<const std::uint8_t> b) {
  static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The length is tested first, so a picture shorter than eight bytes is never read past its end.
  return b.size() >= 8 && std::equal(signature, signature + 8, b.begin());
}

}  // namespace

void icon_decode(std::span<const std::uint8_t> file, const std::wstring& name, PixelSink& sink) {
  const HeaderCheck check = check_icon_header(file);
  const ByteReader b(file);
  switch (check.verdict) {
    case HeaderCheck::Verdict::Refused: refuse_damaged(name, PictureFormat::Icon, *check.reason);
    case HeaderCheck::Verdict::TooLarge: check_declared_size(name, check.width, check.height); break;
    case HeaderCheck::Verdict::Fits: break;
    case HeaderCheck::Verdict::Unchecked:
      // What the check could not read, said plainly.
      if (!b.has(0, 6) || b.u16(0) != 0 || (b.u16(2) != 1 && b.u16(2) != 2))
        refuse_damaged(name, PictureFormat::Icon, Message(Msg::NoIconDirectory));
      if (b.u16(4) == 0) refuse_damaged(name, PictureFormat::Icon, Message(Msg::ListsNoPictures));
      refuse_damaged(name, PictureFormat::Icon, Message(Msg::EndsInsideDirectory));
  }
  // The entry: width, height, colours, reserved, planes, bits, then the picture's size and where it starts.
  const size_t entry = 6 + 16 * check.icon_entry;
  // With icon_entry 2 the entry starts at 6 + 32 = 38, so the size is read at 46 and the offset at
  // 50.
  const std::uint64_t size = b.u32(entry + 8), at = b.u32(entry + 12);
  const std::size_t which = check.icon_entry + 1;
  if (at >= file.size()) refuse_damaged(name, PictureFormat::Icon, Message(Msg::IconPictureOutsideFile, which));
  // The check above leaves at below the file's size, so this subtraction cannot wrap, whereas
  // comparing at + size would need a sum.
  if (size > file.size() - at) refuse_damaged(name, PictureFormat::Icon, Message(Msg::IconPictureCutShort, which));
  const std::span<const std::uint8_t> picture = file.subspan(static_cast<size_t>(at), static_cast<size_t>(size));
  if (starts_png(picture)) {
    png_decode(picture, name, sink);
  } else {
    // An icon's bitmap starts at its info header, with no BM file header, and its height counts
    // the mask's rows too.
    icon_dib_decode(picture, name, PictureFormat::Icon, sink);
  }
}

}  // namespace tessary::decode
