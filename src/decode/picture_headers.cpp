#include "decode/picture_headers.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/byte_reader.h"
#include "pixels/image.h"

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

HeaderCheck check_webp_header(std::span<const std::uint8_t> file) {
  const ByteReader b(file);
  const auto is = [&b](std::uint64_t at, const char (&tag)[5]) {
    return b.has(at, 4) && b.u8(at) == static_cast<std::uint8_t>(tag[0]) && b.u8(at + 1) == static_cast<std::uint8_t>(tag[1]) &&
           b.u8(at + 2) == static_cast<std::uint8_t>(tag[2]) && b.u8(at + 3) == static_cast<std::uint8_t>(tag[3]);
  };
  const auto u24 = [&b](std::uint64_t at) { return b.u16(at) | (std::uint32_t{b.u8(at + 2)} << 16); };
  if (!is(0, "RIFF") || !is(8, "WEBP")) return {};
  std::uint64_t at = 12;
  std::uint64_t canvas_width = 0, canvas_height = 0;
  while (b.has(at, 8)) {
    const std::uint64_t size = b.u32(at + 4), data = at + 8;
    if (is(at, "VP8X")) {
      if (!b.has(data, 10)) return {};
      canvas_width = u24(data + 4) + 1ull;
      canvas_height = u24(data + 7) + 1ull;
      const HeaderCheck canvas = sized(canvas_width, canvas_height);
      if (canvas.verdict == HeaderCheck::Verdict::TooLarge) return canvas;
    } else if (is(at, "ANMF")) {
      // The first frame: x and y offsets (in units of two pixels), width - 1 and height - 1, 24 bits each.
      if (!b.has(data, 12) || canvas_width == 0) return {};
      const std::uint64_t x = u24(data) * 2ull, y = u24(data + 3) * 2ull;
      const std::uint64_t w = u24(data + 6) + 1ull, h = u24(data + 9) + 1ull;
      if (x + w > canvas_width || y + h > canvas_height) {
        return refused(Message(Msg::FirstFrameOutsideCanvasAt, w, h, x, y, canvas_width, canvas_height));
      }
      return sized(canvas_width, canvas_height);
    } else if (is(at, "VP8 ")) {
      // A key frame's header: 3 bytes of frame tag, the start code 9D 01 2A, then 14-bit width and height.
      if (!b.has(data, 10) || b.u8(data + 3) != 0x9D || b.u8(data + 4) != 0x01 || b.u8(data + 5) != 0x2A) return {};
      return sized(b.u16(data + 6) & 0x3FFF, b.u16(data + 8) & 0x3FFF);
    } else if (is(at, "VP8L")) {
      // The signature byte 2F, then width - 1 and height - 1 in 14 bits each.
      if (!b.has(data, 5) || b.u8(data) != 0x2F) return {};
      const std::uint32_t bits = b.u32(data + 1);
      return sized((bits & 0x3FFF) + 1ull, ((bits >> 14) & 0x3FFF) + 1ull);
    }
    at = data + size + (size & 1);
  }
  return canvas_width != 0 ? sized(canvas_width, canvas_height) : HeaderCheck{};
}

HeaderCheck check_gif_header(std::span<const std::uint8_t> file) {
  const ByteReader b(file);
  static constexpr std::uint8_t kStart[4] = {'G', 'I', 'F', '8'};
  if (!b.has(0, 13) || !std::equal(kStart, kStart + 4, file.begin()) || (b.u8(4) != '7' && b.u8(4) != '9') ||
      b.u8(5) != 'a') {
    return {};
  }
  const std::uint64_t screen_width = b.u16(6), screen_height = b.u16(8);
  const std::uint8_t flags = b.u8(10);
  std::uint64_t at = 13 + ((flags & 0x80) != 0 ? 3ull << ((flags & 7) + 1) : 0);
  while (b.has(at, 1)) {
    const std::uint8_t block = b.u8(at);
    if (block == 0x2C) {  // the image descriptor: left, top, width, height
      if (!b.has(at + 1, 8)) return {};
      // The picture is the screen, the frame clipped to it; a frame over the limit is refused all the same (its
      // rows are read to reach the ones on the screen). A screen of no pixels takes the frame's extent.
      const std::uint64_t frame_width = b.u16(at + 5), frame_height = b.u16(at + 7);
      if (frame_width * frame_height > kMaxPixels) return sized(frame_width, frame_height);
      if (screen_width == 0 || screen_height == 0) return sized(b.u16(at + 1) + frame_width, b.u16(at + 3) + frame_height);
      return sized(screen_width, screen_height);
    }
    if (block != 0x21 || !b.has(at + 1, 1)) break;  // the trailer, or something else: the decoder decides
    // An extension: its label, then sub-blocks, each its length and its bytes, up to an empty one.
    at += 2;
    while (b.has(at, 1) && b.u8(at) != 0) at += 1 + b.u8(at);
    at += 1;
  }
  return sized(screen_width, screen_height);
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

namespace {

// The boxes of an ISO base media file (HEIF's container): each a 32-bit size (1: a 64-bit size follows the type;
// 0: to the end of its parent), a four-letter type, then its contents. A full box's contents start with a version
// byte and 24 bits of flags.
struct Box {
  std::uint32_t type = 0;
  std::uint64_t data = 0, end = 0;  // its contents: [data, end)
};

constexpr std::uint32_t four(const char (&tag)[5]) {
  return (std::uint32_t{static_cast<std::uint8_t>(tag[0])} << 24) | (std::uint32_t{static_cast<std::uint8_t>(tag[1])} << 16) |
         (std::uint32_t{static_cast<std::uint8_t>(tag[2])} << 8) | std::uint32_t{static_cast<std::uint8_t>(tag[3])};
}

// The boxes in [at, end), in order; stops at the first one that does not fit.
class Boxes {
 public:
  Boxes(const ByteReader& b, std::uint64_t at, std::uint64_t end) : b_(b), at_(at), end_(std::min(end, b.size())) {}
  bool next(Box& box) {
    if (at_ >= end_ || end_ - at_ < 8) return false;
    std::uint64_t size = b_.u32(at_), header = 8;
    if (size == 1) {
      if (end_ - at_ < 16) return false;
      size = (std::uint64_t{b_.u32(at_ + 8)} << 32) | b_.u32(at_ + 12);
      header = 16;
    } else if (size == 0) {
      size = end_ - at_;
    }
    if (size < header || size > end_ - at_) return false;
    box = {b_.u32(at_ + 4), at_ + header, at_ + size};
    at_ += size;
    return true;
  }

 private:
  const ByteReader& b_;
  std::uint64_t at_, end_;
};

// An unsigned number of `bytes` (0, 4 or 8) bytes at at; false when it does not fit before end.
bool sized_number(const ByteReader& b, std::uint64_t& at, std::uint64_t end, unsigned bytes, std::uint64_t& value) {
  value = 0;
  if (bytes == 0) return true;
  if ((bytes != 4 && bytes != 8) || at + bytes > end) return false;
  value = bytes == 4 ? b.u32(at) : (std::uint64_t{b.u32(at)} << 32) | b.u32(at + 4);
  at += bytes;
  return true;
}

// Where an item's data lies, from its iloc entry: in the file (construction method 0) or in the idat box (1);
// only a single extent is followed.
struct ItemPlace {
  bool found = false;
  unsigned method = 0;
  std::uint64_t offset = 0, length = 0;
};

ItemPlace find_item_place(const ByteReader& b, const Box& iloc, std::uint32_t item) {
  ItemPlace place;
  std::uint64_t at = iloc.data;
  if (at + 8 > iloc.end) return place;
  const unsigned version = b.u8(at);
  const unsigned sizes = b.u16(at + 4);
  const unsigned offset_size = sizes >> 12, length_size = (sizes >> 8) & 15, base_size = (sizes >> 4) & 15;
  const unsigned index_size = version == 1 || version == 2 ? sizes & 15 : 0;
  at += 6;
  std::uint64_t count = 0;
  if (version < 2) {
    count = b.u16(at);
    at += 2;
  } else {
    if (at + 4 > iloc.end) return place;
    count = b.u32(at);
    at += 4;
  }
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t id = 0;
    if (!sized_number(b, at, iloc.end, version < 2 ? 0 : 4, id)) return place;
    if (version < 2) {
      if (at + 2 > iloc.end) return place;
      id = b.u16(at);
      at += 2;
    }
    unsigned method = 0;
    if (version == 1 || version == 2) {
      if (at + 2 > iloc.end) return place;
      method = b.u16(at) & 15;
      at += 2;
    }
    std::uint64_t base = 0, extents = 0;
    if (at + 2 > iloc.end) return place;
    at += 2;  // data reference index
    if (!sized_number(b, at, iloc.end, base_size, base) || at + 2 > iloc.end) return place;
    extents = b.u16(at);
    at += 2;
    for (std::uint64_t e = 0; e < extents; ++e) {
      std::uint64_t index = 0, offset = 0, length = 0;
      if (!sized_number(b, at, iloc.end, index_size, index) || !sized_number(b, at, iloc.end, offset_size, offset) ||
          !sized_number(b, at, iloc.end, length_size, length)) {
        return place;
      }
      if (id == item && e == 0) place = {extents == 1, method, base + offset, length};
    }
    if (id == item) return place;
  }
  return place;
}

}  // namespace

HeaderCheck check_heic_header(std::span<const std::uint8_t> file) {
  const ByteReader b(file, ByteReader::Order::BigEndian);
  Box box, meta;
  bool has_meta = false;
  for (Boxes top(b, 0, b.size()); top.next(box);) {
    if (box.type == four("meta")) {
      meta = box;
      has_meta = true;
      break;
    }
  }
  if (!has_meta || meta.data + 4 > meta.end) return {};

  std::uint64_t primary = 0;
  bool has_primary = false, primary_is_grid = false;
  Box iloc{}, idat{}, ipco{}, ipma{};
  std::size_t most_tiles = 0;
  for (Boxes children(b, meta.data + 4, meta.end); children.next(box);) {
    if (box.type == four("pitm") && box.data + 6 <= box.end) {
      primary = b.u8(box.data) == 0 ? b.u16(box.data + 4) : (box.data + 8 <= box.end ? b.u32(box.data + 4) : 0);
      has_primary = true;
    } else if (box.type == four("iloc")) {
      iloc = box;
    } else if (box.type == four("idat")) {
      idat = box;
    } else if (box.type == four("iref") && box.data + 4 <= box.end) {
      // References by kind: the from item, a 16-bit count, the to items. A grid's tiles are its dimg references.
      const unsigned id_bytes = b.u8(box.data) == 0 ? 2 : 4;
      for (Boxes refs(b, box.data + 4, box.end); refs.next(box);) {
        if (box.type == four("dimg") && box.data + id_bytes + 2 <= box.end)
          most_tiles = std::max<std::size_t>(most_tiles, b.u16(box.data + id_bytes));
      }
    } else if (box.type == four("iprp")) {
      for (Boxes props(b, box.data, box.end); props.next(box);) {
        if (box.type == four("ipco")) ipco = box;
        if (box.type == four("ipma")) ipma = box;
      }
    }
  }
  if (most_tiles > kMaxHeicTiles) {
    return refused(Message(Msg::HeicGridTooManyTiles, most_tiles, kMaxHeicTiles));
  }
  if (!has_primary) return {};
  // The primary item's type, from its infe entry in iinf (versions 2 and 3 carry the type).
  for (Boxes children(b, meta.data + 4, meta.end); children.next(box);) {
    if (box.type != four("iinf") || box.data + 6 > box.end) continue;
    const std::uint64_t first = box.data + (b.u8(box.data) == 0 ? 6 : 8);
    for (Boxes entries(b, first, box.end); entries.next(box);) {
      if (box.type != four("infe") || box.data + 12 > box.end) continue;
      const unsigned version = b.u8(box.data);
      if (version < 2) continue;
      const std::uint64_t id = version == 2 ? b.u16(box.data + 4) : b.u32(box.data + 4);
      const std::uint64_t type_at = box.data + (version == 2 ? 8 : 10);
      if (id == primary && type_at + 4 <= box.end) primary_is_grid = b.u32(type_at) == four("grid");
    }
  }

  // The primary item's ispe: its property indexes (from 1) in ipma, the properties in order in ipco.
  std::uint64_t width = 0, height = 0;
  if (ipma.end > ipma.data + 8 && ipco.end > ipco.data) {
    const unsigned version = b.u8(ipma.data);
    const bool wide_index = (b.u32(ipma.data) & 1) != 0;
    std::uint64_t at = ipma.data + 4;
    const std::uint64_t entries = b.u32(at);
    at += 4;
    for (std::uint64_t i = 0; i < entries && at < ipma.end; ++i) {
      const unsigned id_bytes = version < 1 ? 2 : 4;
      if (at + id_bytes + 1 > ipma.end) break;
      const std::uint64_t id = id_bytes == 2 ? b.u16(at) : b.u32(at);
      const unsigned associations = b.u8(at + id_bytes);
      at += id_bytes + 1;
      for (unsigned a = 0; a < associations; ++a) {
        if (at + (wide_index ? 2 : 1) > ipma.end) break;
        const std::uint64_t index = wide_index ? b.u16(at) & 0x7FFF : b.u8(at) & 0x7F;
        at += wide_index ? 2 : 1;
        if (id != primary || index == 0) continue;
        std::uint64_t n = 0;
        for (Boxes props(b, ipco.data, ipco.end); props.next(box);) {
          if (++n != index) continue;
          if (box.type == four("ispe") && box.data + 12 <= box.end) {
            width = b.u32(box.data + 4);
            height = b.u32(box.data + 8);
          }
          break;
        }
      }
    }
  }

  // A grid's data: version, flags (bit 0: 32-bit sizes), rows - 1, columns - 1, the output width and height.
  if (primary_is_grid && iloc.end > iloc.data) {
    const ItemPlace place = find_item_place(b, iloc, static_cast<std::uint32_t>(primary));
    std::uint64_t at = place.offset;
    if (place.found && place.method == 1) at = idat.end > idat.data ? idat.data + place.offset : b.size();
    if (place.found && place.method <= 1 && b.has(at, 8) && (place.method == 0 || at + 8 <= idat.end)) {
      const bool wide = (b.u8(at + 1) & 1) != 0;
      std::uint64_t grid_width = 0, grid_height = 0;
      if (!wide) {
        grid_width = b.u16(at + 4);
        grid_height = b.u16(at + 6);
      } else if (b.has(at, 12)) {
        grid_width = b.u32(at + 4);
        grid_height = b.u32(at + 8);
      }
      const HeaderCheck grid = sized(grid_width, grid_height);
      if (grid.verdict == HeaderCheck::Verdict::TooLarge) return grid;
      if (width != 0 && grid_width != 0 && (grid_width != width || grid_height != height)) {
        return refused(Message(Msg::HeicGridSizeDiffers, grid_width, grid_height, width, height));
      }
    }
  }
  return sized(width, height);
}

}  // namespace tessary::decode
