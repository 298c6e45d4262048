#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pipeline/bmp.h"
#include "decode/decode.h"
#include "base/error.h"
#include "pipeline/fixtures.h"

namespace tessary::pipeline {
namespace {

using test::pattern_image;
using test::read_bytes;
using test::TempFolder;
using test::write_bytes;

std::uint32_t u32(const std::vector<std::uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t u16(const std::vector<std::uint8_t>& b, size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// A hand-made Windows bitmap file: headers, then palette and pixel bytes as given.
std::vector<std::uint8_t> bmp_bytes(std::int32_t width, std::int32_t height, std::uint16_t bits,
                                    const std::vector<std::uint8_t>& palette, const std::vector<std::uint8_t>& pixels) {
  std::vector<std::uint8_t> b = {'B', 'M'};
  const std::uint32_t offset = 54 + static_cast<std::uint32_t>(palette.size());
  put32(b, offset + static_cast<std::uint32_t>(pixels.size()));
  put32(b, 0);
  put32(b, offset);
  put32(b, 40);
  put32(b, static_cast<std::uint32_t>(width));
  put32(b, static_cast<std::uint32_t>(height));
  put16(b, 1);
  put16(b, bits);
  put32(b, 0);
  put32(b, static_cast<std::uint32_t>(pixels.size()));
  put32(b, 2835);
  put32(b, 2835);
  put32(b, static_cast<std::uint32_t>(palette.size() / 4));
  put32(b, 0);
  b.insert(b.end(), palette.begin(), palette.end());
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

TEST(BmpWriter, FileLayout) {
  const Image picture = pattern_image(3, 2);
  const std::vector<std::uint8_t> file = encode_bmp(picture);
  ASSERT_EQ(file.size(), 54u + 3 * 2 * 4);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(u32(file, 2), file.size());
  EXPECT_EQ(u32(file, 6), 0u);
  EXPECT_EQ(u32(file, 10), 54u);
  EXPECT_EQ(u32(file, 14), 40u);
  EXPECT_EQ(u32(file, 18), 3u);
  EXPECT_EQ(u32(file, 22), 2u);  // positive: bottom-up
  EXPECT_EQ(u16(file, 26), 1u);
  EXPECT_EQ(u16(file, 28), 32u);
  EXPECT_EQ(u32(file, 30), 0u);  // BI_RGB
  EXPECT_EQ(u32(file, 34), 24u);
  for (size_t at : {38u, 42u, 46u, 50u}) EXPECT_EQ(u32(file, at), 0u) << at;
  // Bottom row first, each pixel B, G, R, 0.
  const std::vector<std::uint8_t> pixels(file.begin() + 54, file.end());
  std::vector<std::uint8_t> expected;
  for (int y : {1, 0})
    for (int x = 0; x < 3; ++x) {
      const Pixel p = picture.at(x, y);
      expected.insert(expected.end(), {static_cast<std::uint8_t>(blue(p)), static_cast<std::uint8_t>(green(p)),
                                       static_cast<std::uint8_t>(red(p)), 0});
    }
  EXPECT_EQ(pixels, expected);
}

TEST(BmpWriter, SizesOfTheOutputSet) {
  EXPECT_EQ(encode_bmp(Image(320, 400)).size(), 512'054u);
  EXPECT_EQ(encode_bmp(Image(80, 80)).size(), 25'654u);
}

TEST(BmpWriter, FourthByteIsAlwaysZero) {
  Image picture = pattern_image(2, 1);
  picture.at(1, 0) |= 0xFF000000u;
  const std::vector<std::uint8_t> file = encode_bmp(picture);
  EXPECT_EQ(file[54 + 3], 0);
  EXPECT_EQ(file[54 + 7], 0);
}

TEST(BmpFile, WriteThenReadGivesThePictureBack) {
  TempFolder folder;
  const std::wstring path = folder.path(L"round trip.bmp");
  const Image picture = pattern_image(33, 17);
  write_bmp_file(path, picture);
  EXPECT_EQ(read_bytes(path), encode_bmp(picture));
  EXPECT_EQ(read_bmp_file(path), picture);
  // Written again over the first: replaced in place.
  write_bmp_file(path, pattern_image(5, 4));
  EXPECT_EQ(read_bmp_file(path), pattern_image(5, 4));
}

TEST(BmpFile, WriteIntoAMissingFolderNamesThePath) {
  TempFolder folder;
  const std::wstring path = folder.path(L"missing\\top.jpg");
  try {
    write_bmp_file(path, Image(2, 2));
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error.message().rfind(L"Cannot create file \"" + path + L"\". ", 0), 0u) << error.what();
    EXPECT_GT(error.message().size(), path.size() + 24) << "the system's reason follows";
  }
}

struct ReadCase {
  const char* name;
  std::vector<std::uint8_t> file;
};

// Other variants Windows reads, each a 3x2 picture whose top row is red, green, blue and bottom row white,
// black, grey (128).
std::vector<ReadCase> accepted_variants() {
  return {
      // 24 bits, bottom-up, rows padded from 9 to 12 bytes.
      {"24bit_bottom_up",
       bmp_bytes(3, 2, 24, {},
                 {255, 255, 255, 0, 0, 0, 128, 128, 128, 0, 0, 0,  // bottom row
                  0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0})},     // top row
      // 8 bits with a palette of 6 entries (B, G, R, 0), rows padded from 3 to 4 bytes.
      {"8bit_palette",
       bmp_bytes(3, 2, 8, {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 128, 128, 128, 0},
                 {3, 4, 5, 0, 0, 1, 2, 0})},
      // 32 bits, top-down (negative height).
      {"32bit_top_down",
       bmp_bytes(3, -2, 32, {},
                 {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0,             // top row
                  255, 255, 255, 0, 0, 0, 0, 0, 128, 128, 128, 0})},  // bottom row
  };
}

class BmpReaderVariants : public testing::TestWithParam<ReadCase> {};

Image variant_picture() {
  Image expected(3, 2);
  expected.at(0, 0) = rgb(255, 0, 0), expected.at(1, 0) = rgb(0, 255, 0), expected.at(2, 0) = rgb(0, 0, 255);
  expected.at(0, 1) = rgb(255, 255, 255), expected.at(1, 1) = rgb(0, 0, 0), expected.at(2, 1) = rgb(128, 128, 128);
  return expected;
}

TEST_P(BmpReaderVariants, ReadsEveryVariantWindowsReads) {
  TempFolder folder;
  const std::wstring path = folder.path(L"variant.bmp");
  write_bytes(path, GetParam().file);
  EXPECT_EQ(read_bmp_file(path), variant_picture());
}

INSTANTIATE_TEST_SUITE_P(, BmpReaderVariants, testing::ValuesIn(accepted_variants()),
                         [](const auto& info) { return std::string(info.param.name); });

std::vector<ReadCase> refused_files() {
  std::vector<std::uint8_t> truncated = encode_bmp(pattern_image(16, 16));
  truncated.resize(54 + 100);
  std::vector<std::uint8_t> header_only = encode_bmp(pattern_image(4, 4));
  header_only.resize(20);
  return {
      {"png_named_bmp", test::encode_with_wic(pattern_image(8, 8), GUID_ContainerFormatPng)},
      {"jpeg_named_bmp", test::encode_with_wic(pattern_image(8, 8), GUID_ContainerFormatJpeg)},
      {"truncated", truncated},
      {"garbage", std::vector<std::uint8_t>(300, 0x5A)},
      {"empty", {}},
      {"header_only", header_only},
  };
}

class BmpReaderRefuses : public testing::TestWithParam<ReadCase> {};

TEST_P(BmpReaderRefuses, AnythingElseIsNotAValidBitmap) {
  TempFolder folder;
  const std::wstring path = folder.path(L"logo.bmp");
  write_bytes(path, GetParam().file);
  try {
    read_bmp_file(path);
    FAIL() << "read without error";
  } catch (const Error& error) {
    EXPECT_EQ(error.message(), L"Bitmap image is not valid");
  }
}

INSTANTIATE_TEST_SUITE_P(, BmpReaderRefuses, testing::ValuesIn(refused_files()),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain bitmap (40-byte header, BI_RGB, no colour table) of `picture`: 24 or 32 bits, rows either way up,
// the fourth byte of a 32-bit pixel set to `fourth`, and `tail` bytes of junk after the rows.
std::vector<std::uint8_t> plain_bmp(const Image& picture, std::uint16_t bits, bool top_down, std::uint8_t fourth = 0,
                                    size_t tail = 0) {
  const std::int32_t w = picture.width(), h = picture.height();
  const size_t stride = (static_cast<size_t>(w) * bits / 8 + 3) & ~size_t{3};
  std::vector<std::uint8_t> pixels;
  for (std::int32_t r = 0; r < h; ++r) {
    const std::int32_t y = top_down ? r : h - 1 - r;
    const size_t start = pixels.size();
    for (std::int32_t x = 0; x < w; ++x) {
      const Pixel p = picture.at(x, y);
      pixels.insert(pixels.end(), {static_cast<std::uint8_t>(blue(p)), static_cast<std::uint8_t>(green(p)),
                                   static_cast<std::uint8_t>(red(p))});
      if (bits == 32) pixels.push_back(fourth);
    }
    pixels.resize(start + stride, 0xEE);  // the padding holds junk too
  }
  pixels.resize(pixels.size() + tail, 0x77);
  return bmp_bytes(w, top_down ? -h : h, bits, {}, pixels);
}

struct PlainCase {
  const char* name;
  Image picture;
  std::vector<std::uint8_t> file;
};

std::vector<PlainCase> plain_cases() {
  std::vector<PlainCase> cases;
  const auto add = [&cases](const char* name, const Image& picture, std::vector<std::uint8_t> file) {
    cases.push_back({name, picture, std::move(file)});
  };
  // Every amount of row padding a 24-bit row can have (widths 1 to 4), both ways up.
  add("24bit_width1", pattern_image(1, 3, 1), plain_bmp(pattern_image(1, 3, 1), 24, false));
  add("24bit_width2", pattern_image(2, 3, 2), plain_bmp(pattern_image(2, 3, 2), 24, false));
  add("24bit_width3_top_down", pattern_image(3, 3, 3), plain_bmp(pattern_image(3, 3, 3), 24, true));
  add("24bit_width4", pattern_image(4, 3, 4), plain_bmp(pattern_image(4, 3, 4), 24, false));
  add("24bit_width5_top_down", pattern_image(5, 2, 5), plain_bmp(pattern_image(5, 2, 5), 24, true));
  // Rows read in several pieces (900-byte rows, 72 to a 64 KiB piece), and junk after the last row.
  add("24bit_300x200_with_tail", pattern_image(300, 200, 6), plain_bmp(pattern_image(300, 200, 6), 24, false, 0, 10));
  // The fourth byte of a 32-bit pixel is never taken for colour, whatever it holds.
  add("32bit_fourth_byte_ff", pattern_image(7, 4, 7), plain_bmp(pattern_image(7, 4, 7), 32, false, 0xFF));
  add("32bit_top_down_fourth_byte_80", pattern_image(7, 5, 8), plain_bmp(pattern_image(7, 5, 8), 32, true, 0x80));
  // The program's own scratch file.
  add("32bit_own_320x480", pattern_image(320, 480, 9), encode_bmp(pattern_image(320, 480, 9)));
  return cases;
}

class BmpReaderPlainLayouts : public testing::TestWithParam<PlainCase> {};

TEST_P(BmpReaderPlainLayouts, ReadDirectlyGiveWhatTheBitmapReaderGives) {
  TempFolder folder;
  const std::wstring path = folder.path(L"plain.bmp");
  write_bytes(path, GetParam().file);
  EXPECT_EQ(read_bmp_file(path), GetParam().picture);
  EXPECT_EQ(decode::decode_picture_file(path, decode::PictureFormat::Bitmap), GetParam().picture);
}

INSTANTIATE_TEST_SUITE_P(, BmpReaderPlainLayouts, testing::ValuesIn(plain_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The file with `gap` bytes of junk put before its pixel data, its offset and size moved to match.
std::vector<std::uint8_t> with_gap(std::vector<std::uint8_t> file, std::uint32_t gap) {
  const std::uint32_t offset = u32(file, 10);
  file.insert(file.begin() + offset, gap, 0xEE);
  std::vector<std::uint8_t> fields;
  put32(fields, static_cast<std::uint32_t>(file.size()));
  put32(fields, 0);
  put32(fields, offset + gap);
  std::copy(fields.begin(), fields.end(), file.begin() + 2);
  return file;
}

// Pixel data that starts after a gap (the file header's offset past the headers and the table) is read from
// that offset, whether the layout is read directly or by the bitmap reader; logo.bmp saved so too.
TEST(BmpFile, PixelsAfterAGapAreReadFromTheOffset) {
  const std::wstring logo = L"Z:" + from_utf8(TESSARY_SOURCE_DIR) + L"/src/app/res/logo.bmp";
  const std::vector<ReadCase> variants = accepted_variants();
  const struct {
    const char* name;
    std::vector<std::uint8_t> file;
    Image picture;
  } cases[] = {
      {"24 bits", plain_bmp(pattern_image(5, 3, 1), 24, false), pattern_image(5, 3, 1)},
      {"32 bits, top-down", plain_bmp(pattern_image(4, 3, 2), 32, true), pattern_image(4, 3, 2)},
      {"8 bits with a table", variants[1].file, variant_picture()},
      {"logo.bmp", read_bytes(logo), read_bmp_file(logo)},
  };
  TempFolder folder;
  for (const auto& c : cases) {
    for (const std::uint32_t gap : {1u, 4u, 1000u}) {
      SCOPED_TRACE(std::string(c.name) + ", gap " + std::to_string(gap));
      const std::wstring path = folder.path(L"gap.bmp");
      write_bytes(path, with_gap(c.file, gap));
      EXPECT_EQ(read_bmp_file(path), c.picture);
    }
  }
}

TEST(BmpFile, MissingFileIsAFileOpenError) {
  TempFolder folder;
  const std::wstring path = folder.path(L"logo.bmp");
  try {
    read_bmp_file(path);
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error.message().rfind(L"Cannot open file \"" + path + L"\". ", 0), 0u) << error.what();
  }
}

}  // namespace
}  // namespace tessary::pipeline
