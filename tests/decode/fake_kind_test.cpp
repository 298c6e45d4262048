// A kind of picture of the tests' own, added as a new kind is: this file and one line of the kinds' table (the
// test build compiles decode/kinds/kind_table.cpp again with TESSARY_TEST_PICTURE_KIND=kFakeKind, see
// tests/CMakeLists.txt). It is then opened like any other: by its extension and its bytes, checked by its header
// check before its reader runs, and read in the decoder process (the test executable is its own decoder process,
// with the same table).
//
// The kind: "TESSFAKE", its width and height as 16-bit little-endian numbers, then its rows of pixels, three
// bytes each (red, green, blue).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "pixels/normalise.h"
#include "decode/decode.h"
#include "decode/kinds/kind.h"
#include "decode/pixel_sink.h"
#include "pipeline/fixtures.h"

namespace tessary::decode {

// A name in code for the kind, past the program's own.
constexpr PictureFormat kFakeFormat = static_cast<PictureFormat>(100);

namespace {

constexpr std::size_t kFakeHeader = 12;

bool fake_signature(std::span<const std::uint8_t> head) {
  return bytes_at(head, {'T', 'E', 'S', 'S', 'F', 'A', 'K', 'E'});
}

std::uint64_t u16_at(std::span<const std::uint8_t> file, std::size_t at) {
  return file[at] | (std::uint64_t{file[at + 1]} << 8);
}

HeaderCheck check_fake_header(std::span<const std::uint8_t> file) {
  if (file.size() < kFakeHeader) return header_refusal(Message(Msg::EndsInsideHeaders));
  return declared_size(u16_at(file, 8), u16_at(file, 10));
}

void fake_read(std::span<const std::uint8_t> file, const std::wstring& name, PixelSink& sink);

}  // namespace

extern const PictureKind kFakeKind;
const PictureKind kFakeKind{kFakeFormat, {L"tessfake", nullptr}, {L"Fake Pictures", nullptr}, Msg::KindBitmap,
                            fake_signature, check_fake_header, fake_read, nullptr, nullptr};

namespace {

void fake_read(std::span<const std::uint8_t> file, const std::wstring& name, PixelSink& sink) {
  // The header check has run: the size is within the limit (the reader trusts it, and allocates nothing itself).
  if (file.size() < kFakeHeader)
    throw Error(Msg::PictureDamaged, name, kind_name(kFakeKind), Message(Msg::EndsInsideHeaders));
  const std::int32_t width = static_cast<std::int32_t>(u16_at(file, 8));
  const std::int32_t height = static_cast<std::int32_t>(u16_at(file, 10));
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (file.size() - kFakeHeader < count * 3)
    throw Error(Msg::PictureDamaged, name, kind_name(kFakeKind), Message(Msg::EndsInsidePixelData));
  sink.begin(width, height, 1);
  Pixel* rows = sink.band(0, height);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = file.data() + kFakeHeader + i * 3;
    rows[i] = rgb(p[0], p[1], p[2]);
  }
  sink.band_done(0, height);
}

std::vector<std::uint8_t> fake_file(const Image& picture) {
  std::vector<std::uint8_t> bytes = {'T', 'E', 'S', 'S', 'F', 'A', 'K', 'E'};
  for (const std::int32_t side : {picture.width(), picture.height()}) {
    bytes.push_back(static_cast<std::uint8_t>(side));
    bytes.push_back(static_cast<std::uint8_t>(side >> 8));
  }
  for (std::int32_t y = 0; y < picture.height(); ++y) {
    for (std::int32_t x = 0; x < picture.width(); ++x) {
      const Pixel p = picture.at(x, y);
      bytes.insert(bytes.end(), {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                                 static_cast<std::uint8_t>(p)});
    }
  }
  return bytes;
}

std::wstring error_of(const std::wstring& path, Size target) {
  try {
    decode_normalised(path, format_for_path(path), target);
  } catch (const Error& error) {
    return error.message();
  }
  return L"(no error)";
}

// "The picture file "PATH" is damaged or not a bitmap. REASON", the kind named as its record names it.
std::wstring damaged(const std::wstring& path, Message reason) {
  return Error(Msg::PictureDamaged, path, kind_name(kFakeKind), std::move(reason)).message();
}

TEST(FakeKind, IsFoundByItsExtensionAndItsBytes) {
  EXPECT_EQ(format_for_extension(L".TessFake"), kFakeFormat);
  EXPECT_EQ(format_for_path(L"C:\\pictures\\a.tessfake"), kFakeFormat);
  EXPECT_EQ(format_for_content(fake_file(test::pattern_image(2, 2))), kFakeFormat);
  EXPECT_EQ(&picture_kind(kFakeFormat), &kFakeKind);
}

TEST(FakeKind, IsOpenedThroughTheDecoderService) {
  test::TempFolder folder;
  const Image picture = test::pattern_image(6, 4, 3);
  const std::wstring path = folder.path(L"a.tessfake");
  test::write_bytes(path, fake_file(picture));
  const NormalisedPicture whole = decode_normalised(path, kFakeFormat, {6, 4});
  EXPECT_EQ(whole.size, (Size{6, 4}));
  EXPECT_TRUE(whole.pixels == picture);
  EXPECT_TRUE(decode_normalised(path, kFakeFormat, {3, 2}).pixels == normalise(picture, 3, 2));
  EXPECT_TRUE(decode_normalised_region(path, kFakeFormat, {2, 0, 6, 4}, {2, 2}).pixels ==
              normalise_region(picture, {2, 0, 6, 4}, {2, 2}));
  // Its bytes decide over its name, as for every kind.
  const std::wstring named_bmp = folder.path(L"b.bmp");
  test::write_bytes(named_bmp, fake_file(picture));
  EXPECT_TRUE(decode_normalised(named_bmp, PictureFormat::Bitmap, {6, 4}).pixels == picture);
}

TEST(FakeKind, ItsHeaderCheckAndItsReaderRefuseInTheirOwnWords) {
  test::TempFolder folder;
  std::vector<std::uint8_t> bytes = fake_file(test::pattern_image(4, 4));
  const std::wstring short_pixels = folder.path(L"short.tessfake");
  test::write_bytes(short_pixels, std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 1));
  EXPECT_EQ(error_of(short_pixels, {2, 2}), damaged(short_pixels, Message(Msg::EndsInsidePixelData)));
  // 60000 x 60000 declared in a file of a few bytes: refused by the header check, before the reader allocates.
  bytes[8] = bytes[10] = 0x60;
  bytes[9] = bytes[11] = 0xEA;
  const std::wstring huge = folder.path(L"huge.tessfake");
  test::write_bytes(huge, bytes);
  EXPECT_EQ(error_of(huge, {2, 2}), PictureTooLarge(huge, 60000, 60000).message());
  const std::wstring cut_header = folder.path(L"cut.tessfake");
  test::write_bytes(cut_header, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 10));
  EXPECT_EQ(error_of(cut_header, {2, 2}), damaged(cut_header, Message(Msg::EndsInsideHeaders)));
}

}  // namespace
}  // namespace tessary::decode
