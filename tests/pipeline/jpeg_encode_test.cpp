// The real JPEG files written on request: baseline JFIF, 4:4:4, quality 95, and close to the pixels they hold.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "decode/decode.h"
#include "pipeline/fixtures.h"
#include "pipeline/jpeg_encode.h"
#include "pipeline/output_set.h"

namespace tessary::pipeline {
namespace {

using test::pattern_image;

// Mean absolute difference over every channel of every pixel.
double mean_difference(const Image& a, const Image& b) {
  // Both pictures must have the same size, and not an empty one: the loops and the divisor use the
  // size of the first.
  EXPECT_EQ(a.size(), b.size());
  double total = 0;
  // Shifts 0, 8 and 16 pick the three colour channels, and the top byte is left out. The casts to
  // int keep 10 - 12 at -2, where unsigned values would wrap.
  for (std::int32_t y = 0; y < a.height(); ++y)
    for (std::int32_t x = 0; x < a.width(); ++x)
      for (int shift = 0; shift < 24; shift += 8)
        total += std::abs(static_cast<int>((a.at(x, y) >> shift) & 0xFF) - static_cast<int>((b.at(x, y) >> shift) & 0xFF));
  // A 2x1 picture with one channel off by 6 gives 6 / (3 * 2 * 1) = 1.0.
  return total / (3.0 * a.width() * a.height());
}

// The marker segments before the scan: kind -> payload.
std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> segments(const std::vector<std::uint8_t>& file) {
  std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> found;
  // The first two bytes are the start-of-image marker, which has no length field.
  size_t at = 2;
  while (at + 4 <= file.size() && file[at] == 0xFF) {
    const std::uint8_t kind = file[at + 1];
    const size_t length = (file[at + 2] << 8) | file[at + 3];
    // The big-endian length counts its own two bytes but not the marker. With length 16 the
    // payload is 14 bytes from at + 4, and the next marker is at + 18.
    found.push_back({kind, std::vector<std::uint8_t>(file.begin() + at + 4, file.begin() + at + 2 + length)});
    // Compressed data without length fields follows the scan header, so the walk cannot go past
    // it.
    if (kind == 0xDA) break;
    at += 2 + length;
  }
  return found;
}

TEST(JpegEncode, WritesBaselineJfifWithoutChromaSubsampling) {
  // A watermark-like picture: red strokes on a pattern, where subsampling would blur the red.
  Image picture = pattern_image(80, 80, 3);
  for (std::int32_t x = 10; x < 70; ++x) picture.at(x, 40) = rgb(255, 0, 0);
  const std::vector<std::uint8_t> file = encode_jpeg(picture);
  ASSERT_GT(file.size(), 4u);
  EXPECT_EQ(file[0], 0xFF);
  EXPECT_EQ(file[1], 0xD8);
  EXPECT_EQ(file[file.size() - 2], 0xFF);
  EXPECT_EQ(file[file.size() - 1], 0xD9);
  const auto found = segments(file);
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found[0].first, 0xE0);  // APP0 first: JFIF
  // The explicit length 5 keeps the closing zero byte in the comparison; without it the string
  // would end at "JFIF".
  EXPECT_EQ(std::string(found[0].second.begin(), found[0].second.begin() + 5), std::string("JFIF\0", 5));
  bool baseline = false;
  for (const auto& [kind, payload] : found) {
    // 0xC1 and 0xC2 start extended sequential and progressive frames, 0xC0 a baseline one.
    EXPECT_TRUE(kind != 0xC1 && kind != 0xC2) << "not baseline: " << int(kind);
    if (kind != 0xC0) continue;
    baseline = true;
    // Six fixed bytes, then three for each of the three components, 15 in all. The fixed part
    // gives the height before the width.
    ASSERT_EQ(payload.size(), 6u + 3 * 3);
    EXPECT_EQ(payload[0], 8);  // bits per sample
    EXPECT_EQ((payload[1] << 8) | payload[2], 80);
    EXPECT_EQ((payload[3] << 8) | payload[4], 80);
    EXPECT_EQ(payload[5], 3);
    // A component is its id, its sampling factors and its table number, so the factors are at 7,
    // 10 and 13. 0x11 means 1 by 1, and the same factors for all three mean full-resolution
    // chroma.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(payload[6 + 3 * c + 1], 0x11) << "component " << c << " subsampled";
  }
  // Without this flag, a file with no baseline frame header at all could pass the loop.
  EXPECT_TRUE(baseline);

  const Image decoded = decode::decode_picture_memory(file, decode::PictureFormat::Jpeg);
  EXPECT_LE(mean_difference(decoded, picture), 1.5);
  // The red line stays red: no chroma bleeding into the rows beside it.
  const Pixel on = decoded.at(40, 40);
  // The pattern in the rows next to the line has red 40 and green 39 or 41, so any mixing with
  // them would pull red down from 255 and push green up from 0.
  EXPECT_GE(red(on), 235u);
  EXPECT_LE(green(on), 25u);
}

TEST(JpegEncode, OutputSetAsJpegHoldsTheSamePicturesAsTheBitmaps) {
  test::TempFolder folder;
  const Image top = pattern_image(320, 400, 1);
  std::array<Image, kTileCount> tiles;
  // Slot 0 is the top picture and slot k + 1 is tile k, the order in which the loop below names
  // the files.
  std::array<const Image*, 1 + kTileCount> pointers{&top};
  for (int k = 0; k < kTileCount; ++k) {
    tiles[k] = pattern_image(80, 80, 10 + k);
    pointers[k + 1] = &tiles[k];
  }
  // Both formats use the same file names, so each set needs its own folder.
  const std::wstring jpeg = folder.path(L"jpeg"), bitmap = folder.path(L"bitmap");
  write_output_set(jpeg, kDesignedWall, pointers, OutputFormat::Jpeg);
  write_output_set(bitmap, kDesignedWall, pointers, OutputFormat::Bitmap);
  // 54 header bytes and 320 * 400 * 4 pixel bytes: a bitmap, although its name ends in .jpg.
  EXPECT_EQ(test::read_bytes(bitmap + L"\\top.jpg").size(), 512054u);  // the designed files, as ever
  for (int k = 0; k <= kTileCount; ++k) {
    const std::wstring name = k == 0 ? std::wstring(kTopFileName) : tile_file_name(k);
    const std::vector<std::uint8_t> bytes = test::read_bytes(jpeg + L"\\" + name);
    // An unreadable file comes back empty, so this must stop the test before the bytes are
    // indexed.
    ASSERT_GE(bytes.size(), 3u) << to_utf8(name);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);
    EXPECT_EQ(bytes[2], 0xFF);
    // The format is passed explicitly because the name is the same for both files and cannot tell
    // them apart.
    const Image decoded = decode::decode_picture_file(jpeg + L"\\" + name, decode::PictureFormat::Jpeg);
    const Image bmp = decode::decode_picture_file(bitmap + L"\\" + name, decode::PictureFormat::Bitmap);
    EXPECT_LE(mean_difference(decoded, bmp), 1.5) << to_utf8(name);
  }
}

}  // namespace
}  // namespace tessary::pipeline
