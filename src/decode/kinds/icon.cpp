#include "decode/kinds/icon.h"

#include <algorithm>

#include "decode/kinds/bmp.h"
#include "decode/kinds/png.h"
#include "base/byte_reader.h"
#include "base/error.h"
#include "decode/kinds/kind.h"
#include "decode/refusal.h"

namespace tessary::decode {
namespace {

}  // namespace

void icon_decode(std::span<const std::uint8_t> file, const std::wstring& name, PixelSink& sink) {
  const HeaderCheck check = check_icon_header(file);
  const ByteReader b(file);
  switch (check.verdict) {
    case HeaderCheck::Verdict::Refused: refuse_damaged(name, kIconKind, *check.reason);
    case HeaderCheck::Verdict::TooLarge: check_declared_size(name, check.width, check.height); break;
    case HeaderCheck::Verdict::Fits: break;
    case HeaderCheck::Verdict::Unchecked:
      // What the check could not read, said plainly.
      if (!b.has(0, 6) || b.u16(0) != 0 || (b.u16(2) != 1 && b.u16(2) != 2))
        refuse_damaged(name, kIconKind, Message(Msg::NoIconDirectory));
      if (b.u16(4) == 0) refuse_damaged(name, kIconKind, Message(Msg::ListsNoPictures));
      refuse_damaged(name, kIconKind, Message(Msg::EndsInsideDirectory));
  }
  // The entry: width, height, colours, reserved, planes, bits, then the picture's size and where it starts.
  const size_t entry = 6 + 16 * check.icon_entry;
  const std::uint64_t size = b.u32(entry + 8), at = b.u32(entry + 12);
  const std::size_t which = check.icon_entry + 1;
  if (at >= file.size()) refuse_damaged(name, kIconKind, Message(Msg::IconPictureOutsideFile, which));
  if (size > file.size() - at) refuse_damaged(name, kIconKind, Message(Msg::IconPictureCutShort, which));
  const std::span<const std::uint8_t> picture = file.subspan(static_cast<size_t>(at), static_cast<size_t>(size));
  if (png_signature_at(picture, 0)) {
    png_decode(picture, name, sink);
  } else {
    icon_dib_decode(picture, name, kIconKind, sink);
  }
}


HeaderCheck check_icon_header(std::span<const std::uint8_t> file) {
  const ByteReader b(file);
  // ICONDIR: reserved 0, type 1 (icon) or 2 (cursor), entry count; then 16-byte entries.
  if (!b.has(0, 6) || b.u16(0) != 0 || (b.u16(2) != 1 && b.u16(2) != 2)) return {};
  const std::uint64_t count = b.u16(4);
  if (count == 0 || !b.has(6, count * 16)) return {};
  if (count > kMaxIconEntries) {
    return header_refusal(Message(Msg::TooManyIconPictures, count, kMaxIconEntries));
  }

  HeaderCheck best;
  std::uint64_t best_area = 0, best_bits = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t at = b.u32(6 + i * 16 + 12);
    const std::uint64_t which = i + 1;
    std::uint64_t width = 0, height = 0, bits = 0;
    if (png_signature_at(file, at)) {
      // IHDR: length, "IHDR", width and height (big-endian), bit depth, colour type.
      if (!b.has(at + 8, 18)) return header_refusal(Message(Msg::IconPictureCutShort, which));
      const ByteReader png(file, ByteReader::Order::BigEndian);
      width = png.u32(at + 16);
      height = png.u32(at + 20);
      const std::uint32_t colour_type = b.u8(at + 25);
      const std::uint32_t channels = colour_type == 2 ? 3 : colour_type == 4 ? 2 : colour_type == 6 ? 4 : 1;
      bits = b.u8(at + 24) * channels;
    } else if (b.has(at, 4)) {
      // BITMAPINFOHEADER (or the 12-byte core header); its height counts the colour rows and the mask rows.
      const std::uint32_t info_size = b.u32(at);
      if (info_size == 12) {
        if (!b.has(at, 12)) return header_refusal(Message(Msg::IconPictureCutShort, which));
        width = b.u16(at + 4);
        height = b.u16(at + 6) / 2;
        bits = b.u16(at + 10);
      } else {
        if (!b.has(at, 16)) return header_refusal(Message(Msg::IconPictureCutShort, which));
        // An icon's pictures are stored bottom-up: a negative width or height is no size at all.
        if (b.i32(at + 4) < 0 || b.i32(at + 8) < 0) return header_refusal(Message(Msg::IconPictureNegativeSize, which));
        width = static_cast<std::uint64_t>(b.i32(at + 4));
        height = static_cast<std::uint64_t>(b.i32(at + 8)) / 2;
        bits = b.u16(at + 14);
      }
    } else {
      return header_refusal(Message(Msg::IconPictureOutsideFile, which));
    }
    if (width * height > kMaxPixels) return declared_size(width, height);
    const std::uint64_t area = width * height;
    if (i == 0 || area > best_area || (area == best_area && bits > best_bits)) {
      best = declared_size(width, height);
      best.icon_entry = static_cast<std::size_t>(i);
      best_area = area;
      best_bits = bits;
    }
  }
  if (best.verdict == HeaderCheck::Verdict::Unchecked) best.icon_entry = 0;
  return best;
}

namespace {

bool icon_signature(std::span<const std::uint8_t> head) { return bytes_at(head, {0, 0, 1, 0}); }

}  // namespace

// An icon's alpha: a DIB picture's masked pixels white, a 32-bit one's alpha (or a PNG picture's) laid over
// white. Limits: kMaxIconEntries. Its reader makes the header check itself (it needs the entry chosen).
const PictureKind kIconKind{PictureFormat::Icon, {L"ico", nullptr}, {L"Icons", nullptr}, Msg::KindIcon,
                            icon_signature, check_icon_header, icon_decode, nullptr, nullptr};

}  // namespace tessary::decode
