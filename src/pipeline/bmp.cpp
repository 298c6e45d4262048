#include "pipeline/bmp.h"

#include "pipeline/error.h"
#include "pipeline/files.h"

namespace tessary::pipeline {
namespace {

void put16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::vector<std::uint8_t> encode_bmp(const Image& picture) {
  check_picture_size(picture.width(), picture.height());
  const std::uint64_t row_bytes = static_cast<std::uint64_t>(picture.width()) * 4;
  const std::uint64_t pixel_bytes = row_bytes * static_cast<std::uint64_t>(picture.height());
  const std::uint64_t file_bytes = kBmpHeaderBytes + pixel_bytes;
  // Every picture the program takes in fits a bitmap file's 32-bit size.
  static_assert(kBmpHeaderBytes + kMaxPixels * 4 <= 0xFFFFFFFFu);

  std::vector<std::uint8_t> file(static_cast<size_t>(file_bytes));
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
  std::uint8_t* out = h + kBmpHeaderBytes;
  for (std::int32_t y = picture.height() - 1; y >= 0; --y) {
    const Pixel* in = picture.row(y);
    for (std::int32_t x = 0; x < picture.width(); ++x, out += 4) put32(out, in[x] & 0x00FFFFFF);
  }
  return file;
}

void write_bmp_file(const std::wstring& path, const Image& picture, Durability durability) {
  write_file(path, encode_bmp(picture), WhenExists::Replace, {}, durability);
}

}  // namespace tessary::pipeline
