// The bitmap reader: headers read and checked whole before the sink hears of the picture, then the rows a band
// at a time. Every position read from the file is a 64-bit offset checked against the span before use.
#include "decode/kinds/bmp.h"

#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <vector>

#include "base/byte_reader.h"
#include "base/error.h"
#include "decode/kinds/kind.h"
#include "decode/refusal.h"
#include "pixels/image.h"

namespace tessary::decode {
namespace {

// Pixels a band holds at most (the last band and a band of one very wide row aside).
constexpr std::uint64_t kBandPixels = 64 * 1024;
// Pixels per metre above this (about 25,400 per inch) are not a picture's resolution but garbage.
constexpr std::uint64_t kMaxPixelsPerMetre = 1'000'000;

enum class Layout {
  File,       // after a file header, whose offset says where the pixels are
  Packed,     // the pixels right after the colour table
  IconFrame,  // packed, the height counting an AND mask's rows too
};

// The two ways a picture is refused, naming the picture and its kind.
class Refusal {
 public:
  Refusal(const std::wstring& name, const PictureKind& kind) : name_(name), kind_(kind) {}

  [[noreturn]] void damaged(Message reason) const { refuse_damaged(name_, kind_, std::move(reason)); }
  [[noreturn]] void unsupported(Message what) const { refuse_unread(name_, kind_, std::move(what)); }
  const std::wstring& name() const { return name_; }

 private:
  const std::wstring& name_;
  const PictureKind& kind_;
};

enum class Coding { Plain, Rle8, Rle4, BitFields };

// One channel of a bit-field layout: value = (pixel & mask) >> shift, of `bits` bits.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  // The channel as 8 bits: v * 255 / (2^bits - 1) rounded down, the rule Pillow's 5-5-5 and 5-6-5 readers use
  // (and exact for 8 bits); a channel of more than 8 bits the same way, in 64 bits.
  std::uint32_t to8(std::uint32_t pixel) const {
    if (bits == 0) return 0;
    const std::uint64_t v = (pixel & mask) >> shift;
    const std::uint64_t top = (std::uint64_t{1} << bits) - 1;
    return static_cast<std::uint32_t>(v * 255 / top);
  }
};

Channel channel(std::uint32_t mask) {
  Channel c;
  c.mask = mask;
  if (mask == 0) return c;
  c.shift = std::countr_zero(mask);
  c.bits = std::popcount(mask);
  return c;
}

struct Dib {
  std::int32_t width = 0, height = 0;  // height: the picture's rows (an icon's colour rows)
  bool top_down = false;
  unsigned bits = 0;
  Coding coding = Coding::Plain;
  std::array<Channel, 4> channels;  // red, green, blue, alpha (alpha's mask 0: none)
  bool alpha = false;               // the alpha mask is in use: some pixel has non-zero alpha
  std::array<Pixel, 256> palette{};  // 0x00RRGGBB; past the file's table: black
  std::uint64_t pixels_at = 0;       // where the pixel data starts
  std::uint64_t stride = 0;          // bytes per stored row (uncompressed)
  std::uint64_t pixel_bytes = 0;     // uncompressed: stride * height; RLE: to the end of what may be read
};

// Reads and checks the info header at `at` and what follows it up to the pixels. file_offset: a file's offset
// of the pixel data (Layout::File). Nothing is allocated; the declared size is checked here.
Dib read_dib(const ByteReader& b, std::uint64_t at, Layout layout, std::uint64_t file_offset, const Refusal& refuse) {
  if (!b.has(at, 4)) refuse.damaged(Message(Msg::EndsInsideHeaders));
  const std::uint64_t header = b.u32(at);
  const bool core = header == 12;
  const bool windows = header == 40 || header == 52 || header == 56 || header == 108 || header == 124;
  const bool os2 = !core && !windows && header >= 16 && header <= 64;  // OS/2 2.x: fields past the size are 0
  if (!core && !windows && !os2) refuse.damaged(Message(Msg::HeaderSizeNotABitmaps, header));
  if (!b.has(at, header)) refuse.damaged(Message(Msg::EndsInsideHeaders));
  auto field32 = [&](std::uint64_t offset) -> std::uint32_t { return offset + 4 <= header ? b.u32(at + offset) : 0; };

  Dib dib;
  std::int64_t width = 0, height = 0;
  std::uint32_t planes = 0, compression = 0;
  if (core) {
    width = b.u16(at + 4);
    height = b.u16(at + 6);
    planes = b.u16(at + 8);
    dib.bits = b.u16(at + 10);
  } else {
    width = b.i32(at + 4);
    height = b.i32(at + 8);
    planes = b.u16(at + 12);
    dib.bits = b.u16(at + 14);
    compression = field32(16);
  }
  if (planes != 1) refuse.damaged(Message(Msg::ColourPlanesNotOne, planes));

  // The coding and the bits that go with it.
  std::uint64_t masks_after_header = 0;  // the masks a 40-byte header has after it
  switch (compression) {
    case 0: dib.coding = Coding::Plain; break;
    case 1: dib.coding = Coding::Rle8; break;
    case 2: dib.coding = Coding::Rle4; break;
    case 3:
      if (os2) refuse.unsupported(Message(Msg::Os2Huffman));
      dib.coding = Coding::BitFields;
      masks_after_header = header == 40 ? 12 : 0;
      break;
    case 4:
      if (os2) refuse.unsupported(Message(Msg::Os2Rle24));
      refuse.unsupported(Message(Msg::PixelsAreJpeg));
    case 5: refuse.unsupported(Message(Msg::PixelsArePng));
    case 6:
      dib.coding = Coding::BitFields;
      masks_after_header = header == 40 ? 16 : 0;
      break;
    case 11: case 12: case 13: refuse.unsupported(Message(Msg::PixelsAreCmyk));
    default: refuse.damaged(Message(Msg::CompressionNotABitmaps, compression));
  }
  switch (dib.bits) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32: break;
    default: refuse.damaged(Message(Msg::BitsPerPixelNotABitmaps, dib.bits));
  }
  if ((dib.coding == Coding::Rle8 && dib.bits != 8) || (dib.coding == Coding::Rle4 && dib.bits != 4) ||
      (dib.coding == Coding::BitFields && dib.bits != 16 && dib.bits != 24 && dib.bits != 32)) {
    refuse.damaged(Message(Msg::CompressionNotWithBits, compression, dib.bits));
  }

  // The size: a negative height is a top-down picture, which a compressed one cannot be; an icon's height
  // counts the mask's rows too.
  if (width < 0) refuse.damaged(Message(Msg::WidthNegative, width));
  if (width == 0) refuse.damaged(Message(Msg::WidthZero));
  if (height == 0) refuse.damaged(Message(Msg::HeightZero));
  if (height < 0) {
    if (layout == Layout::IconFrame) refuse.damaged(Message(Msg::HeightNegative, height));
    if (dib.coding == Coding::Rle8 || dib.coding == Coding::Rle4)
      refuse.damaged(Message(Msg::CompressedTopDown));
    dib.top_down = true;
    height = -height;
  }
  if (layout == Layout::IconFrame) {
    height /= 2;
    if (height == 0) refuse.damaged(Message(Msg::HeightZero));
  }
  check_declared_size(refuse.name(), static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
  dib.width = static_cast<std::int32_t>(width);
  dib.height = static_cast<std::int32_t>(height);

  const std::uint64_t x_density = field32(24), y_density = field32(28);
  if (x_density > kMaxPixelsPerMetre || y_density > kMaxPixelsPerMetre) {
    refuse.damaged(Message(Msg::ResolutionNotAPictures, static_cast<std::int32_t>(x_density),
                           static_cast<std::int32_t>(y_density)));
  }

  // Bit fields: in the header from 52 bytes on (alpha from 56), else after it; the defaults otherwise.
  const std::uint64_t masks_at = at + header;
  if (!b.has(masks_at, masks_after_header)) refuse.damaged(Message(Msg::EndsInsideHeaders));
  std::array<std::uint32_t, 4> masks{};
  if (dib.coding == Coding::BitFields) {
    for (std::uint64_t i = 0; i < 4; ++i) {
      if (header >= 40 + 4 * (i + 1)) masks[i] = b.u32(at + 40 + 4 * i);
      else if (4 * (i + 1) <= masks_after_header) masks[i] = b.u32(masks_at + 4 * i);
    }
    const std::uint64_t reach = dib.bits == 32 ? 0xFFFFFFFFu : (std::uint64_t{1} << dib.bits) - 1;
    std::uint32_t seen = 0;
    for (const std::uint32_t mask : masks) {
      const bool contiguous = mask == 0 || std::popcount(mask >> std::countr_zero(mask)) ==
                                               std::countr_one(mask >> std::countr_zero(mask));
      if (!contiguous || (mask & seen) != 0 || mask > reach)
        refuse.damaged(Message(Msg::BitFieldsUnusable));
      seen |= mask;
    }
  } else if (dib.bits == 16) {
    masks = {0x7C00, 0x03E0, 0x001F, 0};
  } else if (dib.bits >= 24) {
    masks = {0xFF0000, 0x00FF00, 0x0000FF, 0};
  }
  for (size_t i = 0; i < 4; ++i) dib.channels[i] = channel(masks[i]);

  // The colour table: 3-byte entries after a core header, 4-byte ones otherwise. Its length is the header's
  // count of colours, or all the bits can index; an implicit table is cut short where a file's pixels start.
  const std::uint64_t entry = core ? 3 : 4;
  const std::uint64_t table_at = masks_at + masks_after_header;
  const std::uint64_t declared = core ? 0 : field32(32);
  std::uint64_t colours = declared != 0 ? declared : dib.bits <= 8 ? (std::uint64_t{1} << dib.bits) : 0;
  if (declared == 0 && layout == Layout::File && file_offset >= table_at)
    colours = std::min(colours, (file_offset - table_at) / entry);
  if (!b.has(table_at, colours * entry))
    refuse.damaged(Message(Msg::ColourTablePastEnd, colours));
  if (dib.bits <= 8) {
    for (std::uint64_t i = 0; i < std::min<std::uint64_t>(colours, 256); ++i) {
      const std::uint64_t e = table_at + i * entry;
      dib.palette[i] = rgb(static_cast<std::uint8_t>(b.u8(e + 2)), static_cast<std::uint8_t>(b.u8(e + 1)),
                           static_cast<std::uint8_t>(b.u8(e)));
    }
  }

  // The pixels.
  if (layout == Layout::File) {
    if (file_offset > b.size()) refuse.damaged(Message(Msg::PixelDataOutsideFile));
    if (file_offset < table_at) refuse.damaged(Message(Msg::PixelDataInsideHeaders));
    dib.pixels_at = file_offset;
  } else {
    dib.pixels_at = table_at + colours * entry;
  }
  const std::uint64_t available = b.size() - dib.pixels_at;
  const std::uint64_t declared_bytes = field32(20);
  if (declared_bytes > available)
    refuse.damaged(Message(Msg::DeclaresMorePixelData, declared_bytes));
  dib.stride = (static_cast<std::uint64_t>(dib.width) * dib.bits + 31) / 32 * 4;
  if (dib.coding == Coding::Rle8 || dib.coding == Coding::Rle4) {
    dib.pixel_bytes = declared_bytes != 0 ? declared_bytes : available;
  } else {
    dib.pixel_bytes = dib.stride * static_cast<std::uint64_t>(dib.height);
    if (dib.pixel_bytes > available) refuse.damaged(Message(Msg::EndsInsidePixelData));
  }
  return dib;
}

// One stored row of an uncompressed picture as 0x00RRGGBB, or 0xAARRGGBB with an alpha in use.
void convert_row(const Dib& dib, const std::uint8_t* in, Pixel* out) {
  const std::int32_t w = dib.width;
  switch (dib.bits) {
    case 1: case 2: case 4: {
      const unsigned per_byte = 8 / dib.bits, low = (1u << dib.bits) - 1;
      for (std::int32_t x = 0; x < w; ++x) {
        const unsigned shift = 8 - dib.bits * (x % per_byte + 1);
        out[x] = dib.palette[(in[x / per_byte] >> shift) & low];
      }
      return;
    }
    case 8:
      for (std::int32_t x = 0; x < w; ++x) out[x] = dib.palette[in[x]];
      return;
    default: break;
  }
  const unsigned step = dib.bits / 8;
  const bool plain_bytes = dib.coding == Coding::Plain && dib.bits >= 24 && !dib.alpha;
  for (std::int32_t x = 0; x < w; ++x, in += step) {
    if (plain_bytes) {
      out[x] = rgb(in[2], in[1], in[0]);
      continue;
    }
    std::uint32_t p = in[0] | (in[1] << 8);
    if (step >= 3) p |= in[2] << 16;
    if (step == 4) p |= std::uint32_t{in[3]} << 24;
    Pixel v = (dib.channels[0].to8(p) << 16) | (dib.channels[1].to8(p) << 8) | dib.channels[2].to8(p);
    if (dib.alpha) v |= dib.channels[3].to8(p) << 24;
    out[x] = v;
  }
}

// Whether any pixel of an uncompressed picture has a non-zero alpha under the alpha mask.
bool any_alpha(const ByteReader& b, const Dib& dib) {
  const Channel& a = dib.channels[3];
  if (a.mask == 0 || dib.bits < 16) return false;
  const unsigned step = dib.bits / 8;
  for (std::uint64_t y = 0; y < static_cast<std::uint64_t>(dib.height); ++y) {
    const std::uint8_t* in = b.bytes().data() + dib.pixels_at + y * dib.stride;
    for (std::int32_t x = 0; x < dib.width; ++x, in += step) {
      std::uint32_t p = in[0] | (in[1] << 8);
      if (step >= 3) p |= in[2] << 16;
      if (step == 4) p |= std::uint32_t{in[3]} << 24;
      if (p & a.mask) return true;
    }
  }
  return false;
}

std::int32_t band_rows(std::int32_t width, std::int32_t height) {
  return static_cast<std::int32_t>(
      std::clamp<std::uint64_t>(kBandPixels / static_cast<std::uint64_t>(width), 1, static_cast<std::uint64_t>(height)));
}

// What a picture's rows pass through before the sink: nothing, an icon's mask, or alpha over white.
struct Finish {
  const ByteReader* b = nullptr;
  std::uint64_t mask_at = 0, mask_stride = 0;  // an icon's AND mask (bottom-up), when mask_at != 0
  bool alpha = false;

  void apply(const Dib& dib, std::int32_t y, Pixel* row) const {
    if (alpha) {
      lay_over_white(row, static_cast<size_t>(dib.width));
      return;
    }
    if (mask_at == 0) return;
    const std::uint8_t* m = b->bytes().data() + mask_at + static_cast<std::uint64_t>(dib.height - 1 - y) * mask_stride;
    for (std::int32_t x = 0; x < dib.width; ++x)
      if (m[x / 8] & (0x80 >> (x % 8))) row[x] = 0x00FFFFFF;
  }
};

void decode_plain(const ByteReader& b, const Dib& dib, const Finish& finish, PixelSink& sink) {
  const std::int32_t rows = band_rows(dib.width, dib.height);
  for (std::int32_t y = 0; y < dib.height; y += rows) {
    const std::int32_t count = std::min(rows, dib.height - y);
    Pixel* band = sink.band(y, count);
    for (std::int32_t r = 0; r < count; ++r) {
      const std::int32_t stored = dib.top_down ? y + r : dib.height - 1 - (y + r);
      Pixel* row = band + static_cast<size_t>(r) * static_cast<size_t>(dib.width);
      convert_row(dib, b.bytes().data() + dib.pixels_at + static_cast<std::uint64_t>(stored) * dib.stride, row);
      finish.apply(dib, y + r, row);
    }
    sink.band_done(y, count);
  }
}

// Run-length coded pictures (always bottom-up). The codes: a count n > 0 and a value: n pixels of it (RLE4: the
// value's two halves by turns); 0, 0: end of the row; 0, 1: end of the picture; 0, 2, dx, dy: move right dx and
// up dy; 0, n >= 3: n pixels follow as they are, padded to an even number of bytes. Pixels a code never writes
// take colour 0. A run past the row's end, a move past the picture and data that stop before the picture is
// done are refused.
class RleReader {
 public:
  RleReader(const ByteReader& b, const Dib& dib, const Refusal& refuse)
      : b_(b), dib_(dib), refuse_(refuse), end_(dib.pixels_at + dib.pixel_bytes) {}

  // Where the reading stands: the next code at `at`, the cursor at column x of stored row y (from the bottom).
  struct State {
    std::uint64_t at = 0;
    std::int64_t x = 0, y = 0;
    bool done = false;  // the end of the picture came
  };

  State start() const { return {dib_.pixels_at, 0, 0, false}; }

  // Reads one code; writes its pixels through put(x, y, index) for rows in [low, high) when put is given.
  template <class Put>
  void step(State& s, Put&& put, std::int64_t low, std::int64_t high) const {
    if (!b_.has(s.at, 2) || s.at + 2 > end_) refuse_.damaged(Message(Msg::EndsInsidePixelData));
    const unsigned n = b_.u8(s.at), value = b_.u8(s.at + 1);
    s.at += 2;
    const bool rle4 = dib_.coding == Coding::Rle4;
    if (n > 0) {
      if (s.x + n > dib_.width) refuse_.damaged(Message(Msg::RowsPastRightEdge));
      if (s.y >= low && s.y < high) {
        for (unsigned i = 0; i < n; ++i)
          put(s.x + i, s.y, rle4 ? (i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
      }
      s.x += n;
      return;
    }
    switch (value) {
      case 0:
        s.x = 0;
        ++s.y;
        if (s.y >= dib_.height) s.done = true;
        return;
      case 1: s.done = true; return;
      case 2: {
        if (!b_.has(s.at, 2) || s.at + 2 > end_) refuse_.damaged(Message(Msg::EndsInsidePixelData));
        const unsigned dx = b_.u8(s.at), dy = b_.u8(s.at + 1);
        s.at += 2;
        if (s.x + dx > dib_.width || s.y + dy >= dib_.height)
          refuse_.damaged(Message(Msg::RowsMovePastEdge));
        s.x += dx;
        s.y += dy;
        return;
      }
      default: {
        const std::uint64_t bytes = rle4 ? (value + 1) / 2 : value;
        const std::uint64_t padded = (bytes + 1) / 2 * 2;
        if (s.x + value > dib_.width) refuse_.damaged(Message(Msg::RowsPastRightEdge));
        if (!b_.has(s.at, bytes) || s.at + bytes > end_) refuse_.damaged(Message(Msg::EndsInsidePixelData));
        if (s.y >= low && s.y < high) {
          for (unsigned i = 0; i < value; ++i) {
            const unsigned byte = b_.u8(s.at + (rle4 ? i / 2 : i));
            put(s.x + i, s.y, rle4 ? (i % 2 == 0 ? byte >> 4 : byte & 0x0F) : byte);
          }
        }
        s.x += value;
        s.at = std::min(s.at + padded, end_);
        return;
      }
    }
  }

 private:
  const ByteReader& b_;
  const Dib& dib_;
  const Refusal& refuse_;
  const std::uint64_t end_;
};

// Bands in stored rows from the bottom: band k holds stored rows [k * rows, (k + 1) * rows). The first pass
// checks every code (before the sink hears of the picture) and keeps the reader's state where the cursor first
// reaches each band: a band's worth of pixels per state at least, so they never outweigh the picture.
std::vector<RleReader::State> plan_rle(const RleReader& reader, const Dib& dib) {
  const std::int32_t rows = band_rows(dib.width, dib.height);
  const std::int64_t bands = (static_cast<std::int64_t>(dib.height) + rows - 1) / rows;
  std::vector<RleReader::State> starts(static_cast<size_t>(bands));
  auto nothing = [](std::int64_t, std::int64_t, unsigned) {};
  RleReader::State s = reader.start();
  std::int64_t next_band = 0;
  while (true) {
    while (next_band < bands && (s.done || s.y >= next_band * rows)) starts[static_cast<size_t>(next_band++)] = s;
    if (s.done) break;
    reader.step(s, nothing, 0, 0);
  }
  return starts;
}

// The second pass draws each band from its state, top band first.
void decode_rle(const RleReader& reader, const std::vector<RleReader::State>& starts, const Dib& dib,
                PixelSink& sink) {
  const std::int32_t rows = band_rows(dib.width, dib.height);
  const std::int64_t bands = static_cast<std::int64_t>(starts.size());
  std::int32_t y = 0;
  for (std::int64_t k = bands - 1; k >= 0; --k) {
    const std::int64_t low = k * rows, high = std::min<std::int64_t>(low + rows, dib.height);
    const std::int32_t count = static_cast<std::int32_t>(high - low);
    Pixel* band = sink.band(y, count);
    std::fill(band, band + static_cast<size_t>(count) * static_cast<size_t>(dib.width), dib.palette[0]);
    auto put = [&](std::int64_t px, std::int64_t py, unsigned index) {
      band[static_cast<size_t>(high - 1 - py) * static_cast<size_t>(dib.width) + static_cast<size_t>(px)] =
          dib.palette[index];
    };
    RleReader::State at = starts[static_cast<size_t>(k)];
    while (!at.done && at.y < high) reader.step(at, put, low, high);
    sink.band_done(y, count);
    y += count;
  }
}

void decode(const ByteReader& b, std::uint64_t at, Layout layout, std::uint64_t file_offset, const std::wstring& name,
            const PictureKind& kind, PixelSink& sink) {
  const Refusal refuse(name, kind);
  Dib dib = read_dib(b, at, layout, file_offset, refuse);
  Finish finish;
  finish.b = &b;
  const bool rle = dib.coding == Coding::Rle8 || dib.coding == Coding::Rle4;
  if (!rle) dib.alpha = any_alpha(b, dib);
  if (layout == Layout::IconFrame) {
    // A 32-bit picture's fourth bytes are its alpha when any is non-zero; the AND mask is used otherwise.
    if (dib.bits == 32 && dib.coding == Coding::Plain) {
      dib.channels[3] = channel(0xFF000000);
      dib.alpha = any_alpha(b, dib);
    }
    if (!dib.alpha && !rle) {
      finish.mask_stride = (static_cast<std::uint64_t>(dib.width) + 31) / 32 * 4;
      finish.mask_at = dib.pixels_at + dib.pixel_bytes;
      if (!b.has(finish.mask_at, finish.mask_stride * static_cast<std::uint64_t>(dib.height)))
        refuse.damaged(Message(Msg::EndsInsideMask));
    }
  }
  finish.alpha = dib.alpha;
  if (rle) {
    const RleReader reader(b, dib, refuse);
    const std::vector<RleReader::State> starts = plan_rle(reader, dib);
    sink.begin(dib.width, dib.height, 1);
    decode_rle(reader, starts, dib, sink);
  } else {
    sink.begin(dib.width, dib.height, 1);
    decode_plain(b, dib, finish, sink);
  }
}

}  // namespace

void bmp_decode(std::span<const std::uint8_t> file, const std::wstring& name, PixelSink& sink) {
  const ByteReader b(file);
  const Refusal refuse(name, kBitmapKind);
  if (!b.has(0, 2) || file[0] != 'B' || file[1] != 'M') refuse.damaged(Message(Msg::NoBmSignature));
  if (!b.has(0, 14)) refuse.damaged(Message(Msg::EndsInsideHeaders));
  const std::uint64_t declared_size = b.u32(2);
  if (declared_size > file.size()) {
    // The headers and rows are checked first, so a file cut short is refused as that, not for this.
    read_dib(b, 14, Layout::File, b.u32(10), refuse);
    refuse.damaged(Message(Msg::DeclaresLargerFile, declared_size, file.size()));
  }
  decode(b, 14, Layout::File, b.u32(10), name, kBitmapKind, sink);
}

void dib_decode(std::span<const std::uint8_t> dib, const std::wstring& name, PixelSink& sink) {
  decode(ByteReader(dib), 0, Layout::Packed, 0, name, kBitmapKind, sink);
}

void icon_dib_decode(std::span<const std::uint8_t> dib, const std::wstring& name, const PictureKind& kind,
                     PixelSink& sink) {
  decode(ByteReader(dib), 0, Layout::IconFrame, 0, name, kind, sink);
}


namespace {

std::uint64_t magnitude(std::int64_t value) { return static_cast<std::uint64_t>(value < 0 ? -value : value); }

bool bitmap_signature(std::span<const std::uint8_t> head) { return bytes_at(head, {'B', 'M'}); }

}  // namespace

HeaderCheck check_bitmap_header(std::span<const std::uint8_t> file) {
  const ByteReader b(file);
  // BITMAPFILEHEADER (14 bytes), then the info header, which starts with its own size.
  if (!b.has(0, 18) || b.u8(0) != 'B' || b.u8(1) != 'M') return {};
  const std::uint32_t info_size = b.u32(14);
  if (info_size == 12) {  // BITMAPCOREHEADER: 16-bit width and height
    if (!b.has(14, 12)) return {};
    return declared_size(b.u16(18), b.u16(20));
  }
  if (info_size < 16 || !b.has(14, 16)) return {};
  const std::int64_t width = b.i32(18), height = b.i32(22);  // a negative height is a top-down picture
  if (width < 0) return header_refusal(Message(Msg::HeaderGivesNegativeWidth, width));
  if (width == 0) return {};
  return declared_size(static_cast<std::uint64_t>(width), magnitude(height));
}

// A bitmap's alpha: only through a bit-field alpha mask with some non-zero alpha, laid over white; the fourth byte
// of a plain 32-bit pixel is ignored.
const PictureKind kBitmapKind{PictureFormat::Bitmap, {L"bmp", nullptr}, {L"Bitmaps", nullptr},
                                     Msg::KindWindowsBitmap, bitmap_signature, check_bitmap_header, bmp_decode,
                                     nullptr, nullptr};
// The clipboard's packed bitmaps: no file name, no signature (the clipboard says what they are).
const PictureKind kDibKind{PictureFormat::Dib, {nullptr, nullptr}, {nullptr, nullptr}, Msg::KindBitmap,
                                  nullptr, nullptr, dib_decode, nullptr, nullptr};

}  // namespace tessary::decode
