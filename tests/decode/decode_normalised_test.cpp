#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pipeline/bmp.h"
#include "decode/decode.h"
#include "decode/decoder_service.h"
#include "base/error.h"
#include "pipeline/fixtures.h"
#include "pixels/frame.h"
#include "pixels/normalise.h"

namespace tessary::decode {
namespace {

using test::encode_with_wic;
using test::pattern_image;
using test::TempFolder;
using test::write_bytes;

constexpr Size kTarget{320, 480};

// What the window did before: the whole picture, then the filter. Decoding while averaging must match it.
Image decoded_then_normalised(const std::wstring& path, PictureFormat format) {
  const Image whole = decode_picture_file(path, format);
  return normalise(whole, kTarget.width, kTarget.height);
}

void expect_same_as_whole(const std::wstring& path, PictureFormat format) {
  const Image whole = decode_picture_file(path, format);
  const NormalisedPicture streamed = decode_normalised(path, format, kTarget);
  EXPECT_EQ(streamed.size, whole.size());
  ASSERT_EQ(streamed.pixels.size(), kTarget);
  EXPECT_TRUE(streamed.pixels == normalise(whole, kTarget.width, kTarget.height));
}

// The picture averaged in the decoder process under a thread allowance: one, where the decoding thread averages
// each band itself (a batch with a worker on every processor), or more, where it averages on a thread beside.
NormalisedPicture averaged_with(const std::wstring& path, PictureFormat format, Size target, PictureRegion region,
                                unsigned threads) {
  return DecoderService::for_this_thread().decode(
      {format, path, std::nullopt, DecodeRequest::Want::Average, target, region, {}, threads});
}

// An EXIF block (APP1) holding only the orientation tag, in little-endian TIFF layout.
std::vector<std::uint8_t> exif_orientation_block(std::uint8_t orientation) {
  return {0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
          0x12, 0x01, 3, 0, 1, 0, 0, 0, orientation, 0, 0, 0, 0, 0, 0, 0};
}

// Sizes bigger and smaller than the target, odd ones, the target itself and its sides swapped (which an
// orientation of 5 to 8 turns into the target), and a wide one spanning several bands of rows.
const Size kJpegSizes[] = {{7, 5}, {641, 959}, {320, 480}, {480, 320}, {3000, 50}, {333, 17}};

// Every EXIF orientation on every size: the stored picture is averaged to the target (or to it with its sides
// swapped) and only the result is turned, which must give exactly the full decode normalised.
TEST(DecodeNormalised, JpegInEveryOrientationMatchesTheWholeDecodeNormalised) {
  TempFolder folder;
  for (const Size size : kJpegSizes) {
    const std::vector<std::uint8_t> jpeg = encode_with_wic(pattern_image(size.width, size.height, 5),
                                                           GUID_ContainerFormatJpeg);
    for (std::uint8_t orientation = 1; orientation <= 8; ++orientation) {
      SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " orientation " +
                   std::to_string(orientation));
      std::vector<std::uint8_t> tagged = jpeg;
      const std::vector<std::uint8_t> exif = exif_orientation_block(orientation);
      tagged.insert(tagged.begin() + 2, exif.begin(), exif.end());
      const std::wstring path = folder.path(L"photo" + std::to_wstring(orientation) + L".jpg");
      write_bytes(path, tagged);
      const bool swaps = orientation >= 5;
      const Image expected = decoded_then_normalised(path, PictureFormat::Jpeg);
      const NormalisedPicture streamed = decode_normalised(path, PictureFormat::Jpeg, kTarget);
      EXPECT_EQ(streamed.size, (swaps ? Size{size.height, size.width} : size));
      EXPECT_TRUE(streamed.pixels == expected);
      EXPECT_TRUE(averaged_with(path, PictureFormat::Jpeg, kTarget, {}, 1).pixels == expected);
    }
  }
}

// A region of the picture (the nine-grid's square, the wall's 2:3 frame, one given), averaged by the decoding thread
// itself (allowance 1) and by threads beside it (1 part, then 4 parts for a large target): each exactly the
// whole decode's region normalised. The JPEG reader decodes only the region's columns and a margin.
TEST(DecodeNormalised, ARegionAveragedOnTheDecodingThreadOrBesideItIsTheSame) {
  TempFolder folder;
  const Size size{1203, 977};
  write_bytes(folder.path(L"a.jpg"), encode_with_wic(pattern_image(size.width, size.height, 8), GUID_ContainerFormatJpeg));
  write_bytes(folder.path(L"a.bmp"), pipeline::encode_bmp(pattern_image(size.width, size.height, 8)));
  struct Case {
    const char* what;
    PictureRegion region;
    Rect rect;
    Size target;
  };
  const Case cases[] = {
      {"largest square", {PictureRegion::Kind::LargestSquare}, largest_square(size), {360, 360}},
      {"largest frame", {PictureRegion::Kind::LargestFrame}, largest_frame(size), kTarget},
      {"given", {PictureRegion::Kind::Given, Rect{101, 37, 700, 901}}, Rect{101, 37, 700, 901}, {111, 203}},
      {"largest square, a target of 1.1 million pixels", {PictureRegion::Kind::LargestSquare}, largest_square(size),
       {1050, 1050}},
  };
  for (const auto& [file, format] : {std::pair{L"a.jpg", PictureFormat::Jpeg}, std::pair{L"a.bmp", PictureFormat::Bitmap}}) {
    const Image whole = decode_picture_file(folder.path(file), format);
    for (const Case& c : cases) {
      SCOPED_TRACE(to_utf8(file) + ", " + c.what);
      const Image expected = normalise_region(whole, c.rect, c.target);
      for (const unsigned threads : {1u, 2u, 4u}) {
        SCOPED_TRACE("thread allowance " + std::to_string(threads));
        const NormalisedPicture averaged = averaged_with(folder.path(file), format, c.target, c.region, threads);
        EXPECT_EQ(averaged.size, size);
        EXPECT_TRUE(averaged.pixels == expected);
      }
    }
  }
}

// A stored 480x320 photo that its orientation turns into 320x480 comes through pixel for pixel as decoded.
TEST(DecodeNormalised, PhotoTurnedToTheTargetSizeComesThroughExactly) {
  TempFolder folder;
  std::vector<std::uint8_t> jpeg = encode_with_wic(pattern_image(480, 320, 9), GUID_ContainerFormatJpeg);
  const std::vector<std::uint8_t> exif = exif_orientation_block(6);
  jpeg.insert(jpeg.begin() + 2, exif.begin(), exif.end());
  write_bytes(folder.path(L"phone.jpg"), jpeg);
  const NormalisedPicture streamed = decode_normalised(folder.path(L"phone.jpg"), PictureFormat::Jpeg, kTarget);
  EXPECT_EQ(streamed.size, kTarget);
  EXPECT_TRUE(streamed.pixels == decode_picture_file(folder.path(L"phone.jpg"), PictureFormat::Jpeg));
}

// Lossless formats through both paths (32-bpp bitmaps through the format converter, 24-bpp TIFF widened
// band by band), including 3000x50, which spans several bands with a shorter last one, and the target size,
// which comes through unchanged.
TEST(DecodeNormalised, LosslessFormatsMatchTheWholeDecodeNormalised) {
  for (const Size size : {Size{21, 13}, Size{3000, 50}, Size{320, 480}, Size{977, 1203}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    TempFolder folder;
    const Image picture = pattern_image(size.width, size.height, 3);
    write_bytes(folder.path(L"a.bmp"), pipeline::encode_bmp(picture));
    write_bytes(folder.path(L"a.tif"), encode_with_wic(picture, GUID_ContainerFormatTiff));
    expect_same_as_whole(folder.path(L"a.bmp"), PictureFormat::Bitmap);
    expect_same_as_whole(folder.path(L"a.tif"), PictureFormat::Tiff);
    for (const auto& [file, format] : {std::pair{L"a.bmp", PictureFormat::Bitmap}, std::pair{L"a.tif", PictureFormat::Tiff}}) {
      EXPECT_TRUE(averaged_with(folder.path(file), format, kTarget, {}, 1).pixels ==
                  normalise(decode_picture_file(folder.path(file), format), kTarget.width, kTarget.height));
    }
    if (size == kTarget) {
      EXPECT_TRUE(decode_normalised(folder.path(L"a.tif"), PictureFormat::Tiff).pixels == picture);
    }
  }
}

// A 32-bit icon of width x height whose alpha runs over every value: laid over white before it is averaged.
std::vector<std::uint8_t> icon_with_alpha(std::uint8_t width, std::uint8_t height) {
  const std::uint32_t pixel_bytes = 4u * width * height;
  const std::uint32_t mask_bytes = ((width + 31u) / 32u) * 4u * height;
  const std::uint32_t image_bytes = 40 + pixel_bytes + mask_bytes;
  auto put32 = [](std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  std::vector<std::uint8_t> ico = {0, 0, 1, 0, 1, 0, width, height, 0, 0, 1, 0, 32, 0};
  put32(ico, image_bytes);
  put32(ico, 22);
  put32(ico, 40);
  put32(ico, width);
  put32(ico, 2u * height);
  ico.insert(ico.end(), {1, 0, 32, 0});
  for (int i = 0; i < 6; ++i) put32(ico, 0);
  for (std::uint32_t i = 0; i < 1u * width * height; ++i) {
    ico.insert(ico.end(), {static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i * 13),
                           static_cast<std::uint8_t>(i * 29), static_cast<std::uint8_t>(i * 37 + 11)});
  }
  ico.insert(ico.end(), mask_bytes, 0);
  return ico;
}

TEST(DecodeNormalised, IconAlphaIsLaidOverWhiteBeforeAveraging) {
  TempFolder folder;
  for (const auto& [width, height] : {std::pair<std::uint8_t, std::uint8_t>{48, 32}, {3, 7}}) {
    const std::wstring path = folder.path(L"a" + std::to_wstring(width) + L".ico");
    write_bytes(path, icon_with_alpha(width, height));
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    expect_same_as_whole(path, PictureFormat::Icon);
  }
}

TEST(DecodeNormalised, PictureInMemoryMatchesTheFile) {
  TempFolder folder;
  const Image picture = pattern_image(700, 90, 1);
  const std::vector<std::uint8_t> jpeg = encode_with_wic(picture, GUID_ContainerFormatJpeg);
  write_bytes(folder.path(L"a.jpg"), jpeg);
  const NormalisedPicture from_file = decode_normalised(folder.path(L"a.jpg"), PictureFormat::Jpeg);
  const NormalisedPicture from_memory = decode_normalised_memory(jpeg, PictureFormat::Jpeg);
  EXPECT_EQ(from_memory.size, from_file.size);
  EXPECT_TRUE(from_memory.pixels == from_file.pixels);
}

std::wstring message_of(auto decode) {
  try {
    decode();
  } catch (const Error& error) {
    return error.message();
  }
  return L"(no error)";
}

// Every refusal is the one the whole decode gives, word for word.
TEST(DecodeNormalised, ErrorsAreThoseOfTheWholeDecode) {
  TempFolder folder;
  std::vector<std::uint8_t> truncated = encode_with_wic(pattern_image(64, 64), GUID_ContainerFormatJpeg);
  truncated.resize(truncated.size() / 2);
  write_bytes(folder.path(L"truncated.jpg"), truncated);
  write_bytes(folder.path(L"garbage.jpg"), std::vector<std::uint8_t>(300, 0x5A));
  write_bytes(folder.path(L"garbage.tif"), std::vector<std::uint8_t>(300, 0x5A));
  std::vector<std::uint8_t> huge = pipeline::encode_bmp(pattern_image(5, 10));
  const std::uint8_t side[4] = {0xDC, 0xFF, 0, 0};  // 65500
  std::copy(side, side + 4, huge.begin() + 18);
  std::copy(side, side + 4, huge.begin() + 22);
  write_bytes(folder.path(L"huge.bmp"), huge);
  write_bytes(folder.path(L"a.emf"), {1, 2, 3});

  const std::pair<const wchar_t*, PictureFormat> cases[] = {
      {L"missing.jpg", PictureFormat::Jpeg}, {L"truncated.jpg", PictureFormat::Jpeg},
      {L"garbage.jpg", PictureFormat::Jpeg}, {L"garbage.tif", PictureFormat::Tiff},
      {L"huge.bmp", PictureFormat::Bitmap},  {L"a.emf", PictureFormat::Metafile},
  };
  for (const auto& [name, format] : cases) {
    const std::wstring path = folder.path(name);
    const std::wstring whole = message_of([&] { decode_picture_file(path, format); });
    EXPECT_NE(whole, L"(no error)") << to_utf8(name);
    EXPECT_EQ(message_of([&] { decode_normalised(path, format); }), whole) << to_utf8(name);
  }
}

}  // namespace
}  // namespace tessary::decode
