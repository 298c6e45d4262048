// Pictures made to break decoders, each between two good pictures, as the Open command and the batch tool meet
// them: each is refused with its own message and the pictures around it are made as usual.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/bmp.h"
#include "decode/decode.h"
#include "base/error.h"
#include "pipeline/fixtures.h"
#include "decode/hostile_files.h"
#include "decode/decoder_service.h"
#include "pixels/normalise.h"
#include "pipeline/wall_geometry.h"

namespace tessary::decode {
namespace {

using test::Bytes;
using test::IconPicture;
using test::pattern_image;
using test::TempFolder;
using test::write_bytes;

std::wstring message_of(const std::wstring& path, PictureFormat format) {
  try {
    decode_normalised(path, format, pipeline::kSourceSize);
  } catch (const Error& error) {
    return error.message();
  }
  return L"(no error)";
}

std::wstring too_large(std::uint64_t w, std::uint64_t h) {
  return L"\" is too large (" + std::to_wstring(w) + L" x " + std::to_wstring(h) +
         L" pixels; at most 200 million)";
}

struct HostileCase {
  const char* name;
  const wchar_t* file;
  Bytes bytes;
  std::wstring after_path;  // the message is "The picture file \"PATH" + after_path
  friend void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }
};

std::vector<HostileCase> hostile_cases() {
  const IconPicture tiny{false, 16, 16, 32, test::dib_icon_pixels(16, 16, 32)};
  Bytes loop = test::tiff_file(test::grey_tiff_tags(), 200);
  loop.resize(200, 0);
  test::put16(loop, 0);
  test::put32(loop, 16);
  return {
      {"tiff_first_ifd_points_to_itself", L"self.tif", test::tiff_file(test::grey_tiff_tags(), 16, 16),
       L"\" is damaged or not a TIFF picture. Its first directory points to itself."},
      {"tiff_ifd_chain_loops", L"loop.tif", loop,
       L"\" is damaged or not a TIFF picture. Its chain of directories loops back to the directory at byte 16."},
      {"tiff_tiles_2_30_square", L"tiles.tif",
       test::tiff_file({{256, 4, 320}, {257, 4, 480}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1}, {277, 3, 1},
                        {322, 4, 1u << 30}, {323, 4, 1u << 30}, {324, 4, 8}, {325, 4, 8}}),
       too_large(1u << 30, 1u << 30)},
      {"tiff_over_cap", L"big.tif", test::tiff_file(test::grey_tiff_tags(30000, 20000)), too_large(30000, 20000)},
      {"icon_dib_65536_by_16384", L"wrap.ico", test::icon_file({{false, 65536, 16384, 32, Bytes(64, 0)}}),
       too_large(65536, 16384)},
      {"icon_png_16000_square", L"bigpng.ico", test::icon_file({tiny, {true, 16000, 16000, 32, {}}}),
       too_large(16000, 16000)},
      {"icon_65535_entries", L"many.ico", test::icon_file({tiny}, 65535),
       L"\" is damaged or not an icon. It lists 65535 pictures; at most 256 are supported."},
      {"bmp_65500_square", L"huge.bmp", test::bitmap_file(65500, 65500, 64), too_large(65500, 65500)},
      {"bmp_top_down_over_cap", L"topdown.bmp", test::bitmap_file(20000, -20000, 64), too_large(20000, 20000)},
  };
}

// Valid files the system's decoder refused, read by the program's own readers.
TEST(FormerlyRefused, AJpegCompressedTiffAndTenBitFieldsAreRead) {
  TempFolder folder;
  const Image picture = pattern_image(16, 16);
  write_bytes(folder.path(L"jpeg.tif"),
              test::jpeg_tiff_file(16, 16, test::encode_with_wic(picture, GUID_ContainerFormatJpeg)));
  write_bytes(folder.path(L"fields.bmp"), test::ten_bit_bitmap_file(4, 3));
  const Image jpeg = decode_picture_file(folder.path(L"jpeg.tif"), PictureFormat::Tiff);
  ASSERT_EQ(jpeg.size(), (Size{16, 16}));
  // JPEG is lossy: each channel near the pattern's.
  for (std::int32_t y = 0; y < 16; ++y)
    for (std::int32_t x = 0; x < 16; ++x)
      EXPECT_NEAR(static_cast<int>(red(jpeg.at(x, y))), static_cast<int>(red(picture.at(x, y))), 12) << x << "," << y;
  // Ten bits of red, all set: full red.
  EXPECT_TRUE(decode_picture_file(folder.path(L"fields.bmp"), PictureFormat::Bitmap) == test::solid_image(4, 3, rgb(255, 0, 0)));
}

class HostileFile : public testing::TestWithParam<HostileCase> {};

// The good pictures before and after come out exactly as they do alone.
TEST_P(HostileFile, IsRefusedAndThePicturesAroundItAreMade) {
  const HostileCase& c = GetParam();
  TempFolder folder;
  const Image good = pattern_image(40, 60, 3);
  write_bytes(folder.path(L"before.bmp"), pipeline::encode_bmp(good));
  write_bytes(folder.path(L"after.tif"), test::encode_with_wic(good, GUID_ContainerFormatTiff));
  write_bytes(folder.path(c.file), c.bytes);
  const Image made = normalise(good, pipeline::kSourceSize.width, pipeline::kSourceSize.height);

  EXPECT_TRUE(decode_normalised(folder.path(L"before.bmp"), PictureFormat::Bitmap).pixels == made);
  const std::wstring path = folder.path(c.file);
  const std::wstring message = message_of(path, format_for_path(path));
  const std::wstring expected = L"The picture file \"" + path + c.after_path;
  // A message that ends in the system's own words is compared up to them.
  if (expected.back() == L' ') {
    EXPECT_EQ(message.substr(0, expected.size()), expected);
  } else {
    EXPECT_EQ(message, expected);
  }
  EXPECT_TRUE(decode_normalised(folder.path(L"after.tif"), PictureFormat::Tiff).pixels == made);
}

INSTANTIATE_TEST_SUITE_P(, HostileFile, testing::ValuesIn(hostile_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Of two pictures of the largest size, the one with the most colours is shown, wherever it stands.
TEST(IconPictures, TheLargestWithTheMostColoursIsShown) {
  const IconPicture small_red{false, 16, 16, 32, test::dib_icon_pixels(16, 16, 32, 0x00FF0000)};
  const IconPicture few_colours_blue{false, 48, 48, 4, test::dib_icon_pixels(48, 48, 4, 0x000000FF)};
  const IconPicture true_colour_green{false, 48, 48, 32, test::dib_icon_pixels(48, 48, 32, 0x0000FF00)};
  const IconPicture eight_bit_blue{false, 48, 48, 8, test::dib_icon_pixels(48, 48, 8, 0x000000FF)};
  TempFolder folder;
  write_bytes(folder.path(L"first.ico"), test::icon_file({small_red, few_colours_blue, true_colour_green}));
  write_bytes(folder.path(L"last.ico"), test::icon_file({true_colour_green, eight_bit_blue, small_red}));
  const Image green = test::solid_image(48, 48, rgb(0, 255, 0));
  for (const wchar_t* name : {L"first.ico", L"last.ico"}) {
    EXPECT_EQ(decode_picture_file(folder.path(name), PictureFormat::Icon), green) << to_utf8(name);
    const NormalisedPicture shown = decode_normalised(folder.path(name), PictureFormat::Icon, pipeline::kSourceSize);
    EXPECT_EQ(shown.size, (Size{48, 48})) << to_utf8(name);
    EXPECT_TRUE(shown.pixels == normalise(green, pipeline::kSourceSize.width, pipeline::kSourceSize.height)) << to_utf8(name);
  }
}

// A decoder child that crashes, hangs or runs over its memory limit (the test switch) is an error naming the
// file; the next picture is decoded as usual.
TEST(DecoderChild, CrashHangOrMemoryIsAClearErrorAndTheNextPictureIsMade) {
  TempFolder folder;
  const Image good = pattern_image(30, 20, 1);
  write_bytes(folder.path(L"a.bmp"), pipeline::encode_bmp(good));
  const std::wstring path = folder.path(L"a.bmp");
  const std::pair<const wchar_t*, std::wstring> cases[] = {
      {L"crash", L"It ended abnormally (code 0xC0000005)."},
      {L"hang", L"It took longer than 3 seconds."},
      {L"memory", L"It needed more than 934 MB of memory."},
  };
  for (const auto& [fault, reason] : cases) {
    SetEnvironmentVariableW(L"TESSARY_TEST_DECODER_FAULT", fault);
    const std::wstring message = message_of(path, PictureFormat::Bitmap);
    SetEnvironmentVariableW(L"TESSARY_TEST_DECODER_FAULT", nullptr);
    EXPECT_EQ(message, L"The picture decoder stopped on this file: \"" + path + L"\". " + reason);
    EXPECT_TRUE(decode_normalised(path, PictureFormat::Bitmap, pipeline::kSourceSize).pixels ==
                normalise(good, pipeline::kSourceSize.width, pipeline::kSourceSize.height));
  }
}

}  // namespace
}  // namespace tessary::decode
