#include "pipeline/bmp.h"

#include <algorithm>
#include <optional>
#include <type_traits>

#include "decode/kinds/bmp.h"
#include "base/byte_reader.h"
#include "base/byte_source.h"
#include "base/error.h"
#include "base/files.h"

namespace tessary::pipeline {
namespace {

void put16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

template <class Bytes>
Bytes encode(const PixelView& picture) {
  check_picture_size(picture.width(), picture.height());
  const std::uint64_t row_bytes = static_cast<std::uint64_t>(picture.width()) * 4;
  const std::uint64_t pixel_bytes = row_bytes * static_cast<std::uint64_t>(picture.height());
  const std::uint64_t file_bytes = kBmpHeaderBytes + pixel_bytes;
  // Every picture the program takes in fits a bitmap file's 32-bit size.
  static_assert(kBmpHeaderBytes + kMaxPixels * 4 <= 0xFFFFFFFFu);

  Bytes file(static_cast<size_t>(file_bytes));
  std::uint8_t* h = file.data();
  h[0] = 'B';
  h[1] = 'M';
  put32(h + 2, static_cast<std::uint32_t>(file_bytes));
  put32(h + 6, 0);  // reserved
  put32(h + 10, kBmpHeaderBytes);
  put32(h + 14, 40);  // BITMAPINFOHEADER
  put32(h + 18, static_cast<std::uint32_t>(picture.width()));
  put32(h + 22, static_cast<std::uint32_t>(picture.height()));  // positive: bottom-up
  put16(h + 26, 1);   // planes
  put16(h + 28, 32);  // bits per pixel
  put32(h + 30, 0);   // BI_RGB
  put32(h + 34, static_cast<std::uint32_t>(pixel_bytes));
  put32(h + 38, 0);  // pixels per metre, x and y: no preferred resolution
  put32(h + 42, 0);
  put32(h + 46, 0);  // colours used
  put32(h + 50, 0);  // important colours

  // A surface row is already B, G, R, 0 per pixel; only the row order turns round.
  static_assert(std::is_same_v<typename Bytes::value_type, std::uint8_t>);
  std::uint8_t* out = h + kBmpHeaderBytes;
  for (std::int32_t y = picture.height() - 1; y >= 0; --y) {
    const Pixel* in = picture.row(y);
    for (std::int32_t x = 0; x < picture.width(); ++x, out += 4) put32(out, in[x] & 0x00FFFFFF);
  }
  return file;
}

// Exactly `bytes` bytes from the source; false when it ends before.
bool read_exactly(ByteSource& source, void* into, std::uint64_t bytes) {
  auto* at = static_cast<std::uint8_t*>(into);
  while (bytes > 0) {
    const size_t read = source.read(at, static_cast<size_t>(bytes));
    if (read == 0) return false;
    at += read;
    bytes -= read;
  }
  return true;
}

// The plain layouts: a 40-byte BITMAPINFOHEADER, BI_RGB at 24 or 32 bits per pixel, no colour table, the
// pixels where the file header's offset says (right after the headers, or after a gap), rows either way up. The
// program writes the 32-bit one, and 24 bits is how most painting programs save a logo; these are read here
// directly. Anything else, or a file too short for its rows, gives nothing and is left to the bitmap reader,
// which has the last word on it.
std::optional<Image> read_plain_bmp(ByteSource& file) {
  std::uint8_t h[kBmpHeaderBytes];
  if (!read_exactly(file, h, sizeof h)) return std::nullopt;
  const ByteReader b(h);
  const std::int32_t width = static_cast<std::int32_t>(b.u32(18));
  const std::int32_t height = static_cast<std::int32_t>(b.u32(22));
  const unsigned bits = b.u16(28);
  const std::uint32_t offset = b.u32(10);
  if (h[0] != 'B' || h[1] != 'M' || offset < kBmpHeaderBytes || b.u32(14) != 40 || b.u16(26) != 1 ||
      (bits != 24 && bits != 32) || b.u32(30) != 0 /* BI_RGB */ || b.u32(46) != 0 /* colours used */ ||
      width < 1 || height == 0 || height == INT32_MIN) {
    return std::nullopt;
  }
  const std::int32_t rows = height < 0 ? -height : height;
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(rows);
  if (pixels > kMaxPixels) return std::nullopt;
  const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bits / 8 + 3) & ~std::uint64_t{3};
  // The gap before the pixels, skipped a piece at a time.
  for (std::uint64_t gap = offset - kBmpHeaderBytes; gap > 0;) {
    std::uint8_t skipped[4096];
    const std::uint64_t piece = std::min<std::uint64_t>(gap, sizeof skipped);
    if (!read_exactly(file, skipped, piece)) return std::nullopt;
    gap -= piece;
  }

  Image picture(width, rows);
  const bool bottom_up = height > 0;
  if (bits == 32) {
    // The rows are the surface's own, only upside down and with whatever the fourth bytes hold.
    if (!read_exactly(file, picture.data(), stride * rows)) return std::nullopt;
    if (bottom_up) {
      for (std::int32_t y = 0; y < rows / 2; ++y) {
        std::swap_ranges(picture.row(y), picture.row(y) + width, picture.row(rows - 1 - y));
      }
    }
    for (Pixel* p = picture.data(); p != picture.data() + pixels; ++p) *p &= 0x00FFFFFF;
    return picture;
  }
  // 24 bits: B, G, R per pixel, read some rows at a time.
  const std::int32_t rows_at_once = static_cast<std::int32_t>(std::max<std::uint64_t>(1, 64 * 1024 / stride));
  PixelVector<std::uint8_t> buffer(static_cast<size_t>(stride) * static_cast<size_t>(rows_at_once));
  for (std::int32_t first = 0; first < rows; first += rows_at_once) {
    const std::int32_t count = std::min(rows_at_once, rows - first);
    if (!read_exactly(file, buffer.data(), stride * count)) return std::nullopt;
    for (std::int32_t r = 0; r < count; ++r) {
      const std::int32_t stored = first + r;
      Pixel* out = picture.row(bottom_up ? rows - 1 - stored : stored);
      const std::uint8_t* in = buffer.data() + stride * r;
      for (std::int32_t x = 0; x < width; ++x, in += 3) out[x] = rgb(in[2], in[1], in[0]);
    }
  }
  return picture;
}

}  // namespace

std::vector<std::uint8_t> encode_bmp(const Image& picture) {
  return encode<std::vector<std::uint8_t>>(view_of(picture));
}

PixelVector<std::uint8_t> encode_bmp_for_writing(const Image& picture) {
  return encode<PixelVector<std::uint8_t>>(view_of(picture));
}

PixelVector<std::uint8_t> encode_bmp_for_writing(const PixelView& picture) {
  return encode<PixelVector<std::uint8_t>>(picture);
}

void write_bmp_file(const std::wstring& path, const Image& picture, Durability durability) {
  write_file(path, encode_bmp_for_writing(picture), WhenExists::Replace, {}, durability);
}

Image read_bmp_file(const std::wstring& path) {
  if (std::optional<Image> plain = read_plain_bmp(*open_file_bytes(path))) return std::move(*plain);
  // Any other layout: the whole file through the program's bitmap reader.
  std::vector<std::uint8_t> bytes;
  {
    const std::unique_ptr<ByteSource> file = open_file_bytes(path);
    std::uint8_t piece[64 * 1024];
    while (const size_t read = file->read(piece, sizeof piece)) {
      if (bytes.size() + read > kBmpHeaderBytes + kMaxPixels * 4 + 1024 * 4) throw Error(Msg::BitmapNotValid);
      bytes.insert(bytes.end(), piece, piece + read);
    }
  }
  decode::WholePicture picture;
  try {
    decode::bmp_decode(bytes, path, picture);
  } catch (const Error&) {
    throw Error(Msg::BitmapNotValid);
  }
  return std::move(picture).upright();
}

}  // namespace tessary::pipeline
