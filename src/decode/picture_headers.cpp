#include "decode/picture_headers.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/byte_reader.h"
#include "base/image.h"

namespace tessary::decode {
namespace {

HeaderCheck sized(std::uint64_t width, std::uint64_t height) {
  HeaderCheck check;
  if (width == 0 || height == 0) return check;  // the decoder says what is wrong
  check.width = width;
  check.height = height;
  check.verdict = width * height > kMaxPixels ? HeaderCheck::Verdict::TooLarge : HeaderCheck::Verdict::Fits;
  return check;
}

HeaderCheck refused(Message reason) {
  HeaderCheck check;
  check.verdict = HeaderCheck::Verdict::Refused;
  check.reason = std::move(reason);
  return check;
}

// A PNG file's signature at byte `at`.
bool starts_png(std::span<const std::uint8_t> file, std::uint64_t at) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return ByteReader(file).has(at, 8) && std::equal(kSignature, kSignature + 8, file.begin() + static_cast<std::ptrdiff_t>(at));
}

std::uint64_t magnitude(std::int64_t value) { return static_cast<std::uint64_t>(value < 0 ? -value : value); }

}  // namespace

HeaderCheck check_bitmap_header(std::span<const std::uint8_t> file) {
  const ByteReader b(file);
  // BITMAPFILEHEADER (14 bytes), then the info header, which starts with its own size.
  if (!b.has(0, 18) || b.u8(0) != 'B' || b.u8(1) != 'M') return {};
  const std::uint32_t info_size = b.u32(14);
  if (info_size == 12) {  // BITMAPCOREHEADER: 16-bit width and height
    if (!b.has(14, 12)) return {};
    return sized(b.u16(18), b.u16(20));
  }
  if (info_size < 16 || !b.has(14, 16)) return {};
  const std::int64_t width = b.i32(18), height = b.i32(22);  // a negative height is a top-down picture
  if (width < 0) return refused(Message(Msg::HeaderGivesNegativeWidth, width));
  if (width == 0) return {};
  return sized(static_cast<std::uint64_t>(width), magnitude(height));
}

HeaderCheck check_png_header(std::span<const std::uint8_t> file) {
  if (!starts_png(file, 0)) return refused(Message(Msg::NoPngSignature));
  const ByteReader b(file, ByteReader::Order::BigEndian);
  constexpr std::uint32_t kIhdr = 0x49484452;  // "IHDR"
  if (!b.has(8, 16) || b.u32(8) != 13 || b.u32(12) != kIhdr) return refused(Message(Msg::NoPngHeaderFirst));
  return sized(b.u32(16), b.u32(20));
}

HeaderCheck check_tiff_header(std::span<const std::uint8_t> file) {
  if (file.size() < 8) return {};
  const bool little = file[0] == 'I' && file[1] == 'I';
  if (!little && !(file[0] == 'M' && file[1] == 'M')) return {};
  const ByteReader b(file, little ? ByteReader::Order::LittleEndian : ByteReader::Order::BigEndian);
  if (b.u16(2) != 42) return {};  // not a classic TIFF (BigTIFF is 43): the decoder decides

  enum : std::uint32_t { kShort = 3, kLong = 4 };
  enum : std::uint32_t { kImageWidth = 256, kImageLength = 257, kTileWidth = 322, kTileLength = 323 };
  std::array<std::uint64_t, 4> first{};  // the four tags above, 0 when absent

  std::vector<std::uint32_t> seen;
  std::uint32_t at = b.u32(4);
  while (at != 0) {
    if (seen.size() == kMaxTiffDirectories)
      return refused(Message(Msg::TooManyDirectories, kMaxTiffDirectories));
    if (std::find(seen.begin(), seen.end(), at) != seen.end()) {
      return refused(seen.size() == 1 ? Message(Msg::FirstDirectoryPointsToItself) : Message(Msg::DirectoriesLoop, at));
    }
    if (!b.has(at, 2)) return refused(Message(Msg::DirectoryOutsideFile, at));
    const std::uint64_t count = b.u16(at);
    if (!b.has(at + 2, count * 12 + 4))
      return refused(Message(Msg::DirectoryPastEnd, at));
    if (seen.empty()) {
      for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t entry = at + 2 + i * 12;
        const std::uint32_t tag = b.u16(entry), type = b.u16(entry + 2);
        if (b.u32(entry + 4) != 1 || (type != kShort && type != kLong)) continue;
        const std::uint64_t value = type == kShort ? b.u16(entry + 8) : b.u32(entry + 8);
        if (tag >= kImageWidth && tag <= kImageLength) first[tag - kImageWidth] = value;
        if (tag >= kTileWidth && tag <= kTileLength) first[2 + tag - kTileWidth] = value;
      }
    }
    seen.push_back(at);
    at = b.u32(at + 2 + count * 12);
  }

  HeaderCheck check = sized(first[0], first[1]);
  if (check.verdict == HeaderCheck::Verdict::Fits && first[2] != 0 && first[3] != 0) {
    const HeaderCheck tiles = sized(first[2], first[3]);
    if (tiles.verdict == HeaderCheck::Verdict::TooLarge) return tiles;
  }
  return check;
}

HeaderCheck check_icon_header(std::span<const std::uint8_t> file) {
  const ByteReader b(file);
  // ICONDIR: reserved 0, type 1 (icon) or 2 (cursor), entry count; then 16-byte entries.
  if (!b.has(0, 6) || b.u16(0) != 0 || (b.u16(2) != 1 && b.u16(2) != 2)) return {};
  const std::uint64_t count = b.u16(4);
  if (count == 0 || !b.has(6, count * 16)) return {};
  if (count > kMaxIconEntries) {
    return refused(Message(Msg::TooManyIconPictures, count, kMaxIconEntries));
  }

  HeaderCheck best;
  std::uint64_t best_area = 0, best_bits = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t at = b.u32(6 + i * 16 + 12);
    const std::uint64_t which = i + 1;
    std::uint64_t width = 0, height = 0, bits = 0;
    if (starts_png(file, at)) {
      // IHDR: length, "IHDR", width and height (big-endian), bit depth, colour type.
      if (!b.has(at + 8, 18)) return refused(Message(Msg::IconPictureCutShort, which));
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
        if (!b.has(at, 12)) return refused(Message(Msg::IconPictureCutShort, which));
        width = b.u16(at + 4);
        height = b.u16(at + 6) / 2;
        bits = b.u16(at + 10);
      } else {
        if (!b.has(at, 16)) return refused(Message(Msg::IconPictureCutShort, which));
        // An icon's pictures are stored bottom-up: a negative width or height is no size at all.
        if (b.i32(at + 4) < 0 || b.i32(at + 8) < 0) return refused(Message(Msg::IconPictureNegativeSize, which));
        width = static_cast<std::uint64_t>(b.i32(at + 4));
        height = static_cast<std::uint64_t>(b.i32(at + 8)) / 2;
        bits = b.u16(at + 14);
      }
    } else {
      return refused(Message(Msg::IconPictureOutsideFile, which));
    }
    if (width * height > kMaxPixels) return sized(width, height);
    const std::uint64_t area = width * height;
    if (i == 0 || area > best_area || (area == best_area && bits > best_bits)) {
      best = sized(width, height);
      best.icon_entry = static_cast<std::size_t>(i);
      best_area = area;
      best_bits = bits;
    }
  }
  if (best.verdict == HeaderCheck::Verdict::Unchecked) best.icon_entry = 0;
  return best;
}

}  // namespace tessary::decode
