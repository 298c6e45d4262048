#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "pipeline/bmp.h"
#include "decode/decode.h"
#include "base/error.h"
#include "pixels/normalise.h"
#include "pipeline/fixtures.h"

namespace tessary::decode {
namespace {

using test::encode_with_wic;
using test::pattern_image;
using test::TempFolder;
using test::write_bytes;

struct ExtensionCase {
  const wchar_t* path;
  PictureFormat format;
};

TEST(PictureFormats, ChosenByExtensionInAnyCase) {
  const ExtensionCase cases[] = {
      {L"C:\\p\\a.jpg", PictureFormat::Jpeg},    {L"a.JPG", PictureFormat::Jpeg},
      {L"a.jpeg", PictureFormat::Jpeg},          {L"a.JpEg", PictureFormat::Jpeg},
      {L"a.bmp", PictureFormat::Bitmap},         {L"a.BMP", PictureFormat::Bitmap},
      {L"a.tif", PictureFormat::Tiff},           {L"a.TIFF", PictureFormat::Tiff},
      {L"a.ico", PictureFormat::Icon},           {L"a.emf", PictureFormat::Metafile},
      {L"a.WMF", PictureFormat::Metafile},       {L"C:\\my.pics\\b.c.jpg", PictureFormat::Jpeg},
      {L"a.png", PictureFormat::Png},            {L"a.PNG", PictureFormat::Png},
      {L"a.webp", PictureFormat::Webp},          {L"a.WebP", PictureFormat::Webp},
      {L"a.gif", PictureFormat::Gif},            {L"a.GIF", PictureFormat::Gif},
      {L"a.heic", PictureFormat::Heic},          {L"a.HEIF", PictureFormat::Heic},
      {L"a.avif", PictureFormat::Avif},          {L"a.AVIF", PictureFormat::Avif},
      {L"a.jxl", PictureFormat::Jxl},            {L"a.JXL", PictureFormat::Jxl},
      {L"photo.jfif", PictureFormat::Jpeg},      {L"a.JFIF", PictureFormat::Jpeg},
      {L"a.jpe", PictureFormat::Jpeg},           {L"a.JIF", PictureFormat::Jpeg},
  };
  for (const ExtensionCase& c : cases) EXPECT_EQ(format_for_path(c.path), c.format) << to_utf8(c.path);
  EXPECT_EQ(format_for_extension(L"Tif"), PictureFormat::Tiff);
  EXPECT_EQ(format_for_extension(L".ico"), PictureFormat::Icon);
  EXPECT_EQ(format_for_extension(L"psd"), std::nullopt);
  EXPECT_EQ(format_for_extension(L""), std::nullopt);
}

struct UnknownCase {
  const wchar_t* path;
  const wchar_t* message;
};

TEST(PictureFormats, UnknownExtensionMessage) {
  const UnknownCase cases[] = {
      {L"C:\\p\\a.psd", L"Unknown picture file extension (.psd)"},
      {L"a.JPX", L"Unknown picture file extension (.JPX)"},
      {L"C:\\my.pics\\noextension", L"Unknown picture file extension (.)"},
      {L"a.", L"The name \"a.\" ends in a dot or a space, which Windows drops from file and folder names. Rename "
              L"the file."},
      {L"C:\\p\\photo.jpg ", L"The name \"photo.jpg \" ends in a dot or a space, which Windows drops from file and "
                             L"folder names. Rename the file."},
      {L"C:\\p\\CON.jpg", L"The name \"CON.jpg\" is taken by the Windows device CON; Windows cannot use it for a "
                           L"file or folder. Rename the file."},
      {L"nul", L"The name \"nul\" is taken by the Windows device NUL; Windows cannot use it for a file or folder. "
               L"Rename the file."},
      {L"Aux .tar.jpg", L"The name \"Aux .tar.jpg\" is taken by the Windows device AUX; Windows cannot use it for a "
                        L"file or folder. Rename the file."},
      {L"prn.bmp", L"The name \"prn.bmp\" is taken by the Windows device PRN; Windows cannot use it for a file or "
                   L"folder. Rename the file."},
      {L"com9.jpg", L"The name \"com9.jpg\" is taken by the Windows device COM9; Windows cannot use it for a file or "
                    L"folder. Rename the file."},
      {L"LPT1.tif", L"The name \"LPT1.tif\" is taken by the Windows device LPT1; Windows cannot use it for a file or "
                    L"folder. Rename the file."},
      {L"COM\u00B9.jpg", L"The name \"COM\u00B9.jpg\" is taken by the Windows device COM\u00B9; Windows cannot use "
                        L"it for a file or folder. Rename the file."},
      // Names that only begin like a device, or hold one further on, are ordinary names.
      {L"C:\\CON\\console.psd", L"Unknown picture file extension (.psd)"},
      {L"com10.psd", L"Unknown picture file extension (.psd)"},
      {L"lpt0.psd", L"Unknown picture file extension (.psd)"},
      {L"nul-photo.psd", L"Unknown picture file extension (.psd)"},
      {L"a.jpg.txt", L"Unknown picture file extension (.txt)"},
  };
  for (const UnknownCase& c : cases) {
    try {
      format_for_path(c.path);
      ADD_FAILURE() << "no error for " << to_utf8(c.path);
    } catch (const Error& error) {
      EXPECT_EQ(error.message(), c.message);
    }
  }
}

// Decodes and returns the error's message, or "" when there was none.
std::wstring decode_error(const std::wstring& path, PictureFormat format) {
  try {
    decode_picture_file(path, format);
  } catch (const Error& error) {
    return error.message();
  }
  return L"";
}

bool starts_with(const std::wstring& text, const std::wstring& start) { return text.rfind(start, 0) == 0; }

bool close_to(Pixel actual, Pixel expected, unsigned tolerance = 48) {
  auto within = [&](unsigned a, unsigned b) { return (a > b ? a - b : b - a) <= tolerance; };
  return within(red(actual), red(expected)) && within(green(actual), green(expected)) && within(blue(actual), blue(expected));
}

// Pixels are taken from the decoder a band of rows at a time; 3000x50 spans several bands (of 21 rows, for the
// 32-bpp bitmap and the 24-bpp TIFF alike) with a shorter last one.
TEST(DecodePicture, LosslessFormatsGiveTheirPixelsExactly) {
  for (const Size size : {Size{21, 13}, Size{3000, 50}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    TempFolder folder;
    const Image picture = pattern_image(size.width, size.height);
    write_bytes(folder.path(L"a.bmp"), pipeline::encode_bmp(picture));
    write_bytes(folder.path(L"a.tif"), encode_with_wic(picture, GUID_ContainerFormatTiff));
    EXPECT_EQ(decode_picture_file(folder.path(L"a.bmp"), PictureFormat::Bitmap), picture);
    EXPECT_EQ(decode_picture_file(folder.path(L"a.tif"), PictureFormat::Tiff), picture);
    EXPECT_EQ(pipeline::read_bmp_file(folder.path(L"a.bmp")), picture);
  }
}

TEST(DecodePicture, JpegDecodes) {
  TempFolder folder;
  const Image picture = test::solid_image(40, 24, rgb(200, 40, 90));
  write_bytes(folder.path(L"a.jpg"), encode_with_wic(picture, GUID_ContainerFormatJpeg));
  const Image decoded = decode_picture_file(folder.path(L"a.jpg"), PictureFormat::Jpeg);
  ASSERT_EQ(decoded.size(), picture.size());
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_TRUE(close_to(decoded.at(x, y), rgb(200, 40, 90), 8)) << x << "," << y;
  EXPECT_EQ(decoded.at(3, 3) >> 24, 0u);
}

// A 2x2 icon with 32-bit pixels: opaque red, half-transparent black, fully transparent, opaque blue. Alpha is
// laid over white.
TEST(DecodePicture, IconAlphaIsLaidOverWhite) {
  std::vector<std::uint8_t> ico = {0, 0, 1, 0, 1, 0,                                        // icon, one picture
                                   2, 2, 0, 0, 1, 0, 32, 0, 40 + 16 + 8, 0, 0, 0, 22, 0, 0, 0,  // its entry
                                   40, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0,
                                   16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<std::uint8_t> pixels = {30, 20, 10, 0,   255, 0, 0, 255,   // bottom row: transparent, blue
                                            0,  0,  255, 255, 0,  0, 0, 128};  // top row: red, half black
  ico.insert(ico.end(), pixels.begin(), pixels.end());
  ico.insert(ico.end(), 8, 0);  // the AND mask: two rows of 4 bytes
  TempFolder folder;
  write_bytes(folder.path(L"a.ico"), ico);
  Image expected(2, 2);
  expected.at(0, 0) = rgb(255, 0, 0);
  expected.at(1, 0) = rgb(127, 127, 127);  // (255 * 127 + 127) / 255
  expected.at(0, 1) = kWhite;
  expected.at(1, 1) = rgb(0, 0, 255);
  EXPECT_EQ(decode_picture_file(folder.path(L"a.ico"), PictureFormat::Icon), expected);
}

TEST(DecodePicture, MissingFileIsAFileOpenErrorNamingThePath) {
  TempFolder folder;
  const std::wstring path = folder.path(L"missing.jpg");
  const std::wstring message = decode_error(path, PictureFormat::Jpeg);
  EXPECT_TRUE(starts_with(message, L"Cannot open file \"" + path + L"\". ")) << to_utf8(message);
}

TEST(DecodePicture, MetafilesCannotBecomePixels) {
  TempFolder folder;
  write_bytes(folder.path(L"a.emf"), {1, 2, 3});
  EXPECT_EQ(decode_error(folder.path(L"a.emf"), PictureFormat::Metafile), metafile_conversion_error().message());
}

struct DamagedCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
};

std::vector<DamagedCase> damaged_jpegs() {
  std::vector<std::uint8_t> truncated = encode_with_wic(pattern_image(64, 64), GUID_ContainerFormatJpeg);
  truncated.resize(truncated.size() / 2);
  return {
      {"empty", {}},
      {"garbage", std::vector<std::uint8_t>(300, 0x5A)},
      {"soi_only", {0xFF, 0xD8}},
      {"truncated", truncated},
  };
}

class DamagedJpeg : public testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedJpeg, IsAClearErrorNamingTheFile) {
  TempFolder folder;
  const std::wstring path = folder.path(L"a.jpg");
  write_bytes(path, GetParam().bytes);
  const std::wstring message = decode_error(path, PictureFormat::Jpeg);
  EXPECT_TRUE(starts_with(message, L"The picture file \"" + path + L"\" is damaged or not a JPEG picture. "))
      << to_utf8(message);
}

INSTANTIATE_TEST_SUITE_P(, DamagedJpeg, testing::ValuesIn(damaged_jpegs()),
                         [](const auto& info) { return std::string(info.param.name); });

struct ContentCase {
  std::vector<std::uint8_t> head;
  std::optional<PictureFormat> format;
};

// The first `size` bytes of an enhanced metafile's header record: type 1, its size, the bounds and frame, and
// " EMF" at byte 40; `type` in place of the record type.
std::vector<std::uint8_t> emf_header_start(size_t size, std::uint8_t type = 1) {
  std::vector<std::uint8_t> head = {type, 0, 0, 0, 0x6C, 0, 0, 0};
  head.resize(40);
  head.insert(head.end(), {' ', 'E', 'M', 'F'});
  head.resize(size);
  return head;
}

TEST(PictureFormats, TheFirstBytesShowTheKind) {
  const ContentCase cases[] = {
      {{0xFF, 0xD8, 0xFF, 0xE0}, PictureFormat::Jpeg},
      {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, PictureFormat::Png},
      {{'B', 'M'}, PictureFormat::Bitmap},
      {{'I', 'I', '*', 0}, PictureFormat::Tiff},
      {{'M', 'M', 0, '*'}, PictureFormat::Tiff},
      {{0, 0, 1, 0, 1, 0}, PictureFormat::Icon},
      {{'R', 'I', 'F', 'F', 0x10, 0, 0, 0, 'W', 'E', 'B', 'P'}, PictureFormat::Webp},
      {{'G', 'I', 'F', '8', '7', 'a'}, PictureFormat::Gif},
      {{'G', 'I', 'F', '8', '9', 'a', 1, 0}, PictureFormat::Gif},
      {{0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c'}, PictureFormat::Heic},
      {{0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'x'}, PictureFormat::Heic},
      {{0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'h', 'e', 'v', 'c'}, PictureFormat::Heic},
      {{0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'm'}, PictureFormat::Heic},
      {{0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'h', 'e', 'i', 's'}, PictureFormat::Heic},
      {{0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'h', 'e', 'v', 'm'}, PictureFormat::Heic},
      {{0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'h', 'e', 'v', 's'}, PictureFormat::Heic},
      {{0, 0, 0, 0x1C, 'f', 't', 'y', 'p', 'm', 'i', 'f', '1'}, PictureFormat::Heic},
      {{0, 0, 0, 0x1C, 'f', 't', 'y', 'p', 'm', 's', 'f', '1'}, PictureFormat::Heic},
      // AVIF: avif or avis as the major brand, or among the compatible brands after the minor version.
      {{0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'a', 'v', 'i', 'f'}, PictureFormat::Avif},
      {{0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'a', 'v', 'i', 's'}, PictureFormat::Avif},
      {{0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'm', 'i', 'f', '1', 0, 0, 0, 0, 'm', 'i', 'a', 'f', 'a', 'v', 'i', 'f'},
       PictureFormat::Avif},
      {{0, 0, 0, 0x14, 'f', 't', 'y', 'p', 'm', 's', 'f', '1', 0, 0, 0, 0, 'a', 'v', 'i', 's'}, PictureFormat::Avif},
      {{0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'},
       PictureFormat::Heic},
      // "avif" past the end of the ftyp box (of 20 bytes) is not one of its brands; in the minor version neither.
      {{0, 0, 0, 0x14, 'f', 't', 'y', 'p', 'm', 'i', 'f', '1', 0, 0, 0, 0, 'm', 'i', 'a', 'f', 'a', 'v', 'i', 'f'},
       PictureFormat::Heic},
      {{0, 0, 0, 0x14, 'f', 't', 'y', 'p', 'm', 'i', 'f', '1', 'a', 'v', 'i', 'f', 'm', 'i', 'a', 'f'},
       PictureFormat::Heic},
      {{0xFF, 0x0A, 0xFA, 0x7F}, PictureFormat::Jxl},  // a JPEG XL codestream
      {{0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A, 0, 0}, PictureFormat::Jxl},  // its container
      {{0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87}, std::nullopt},
      {{0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0B}, std::nullopt},
      {{0xFF}, std::nullopt},
      {emf_header_start(44), PictureFormat::Metafile},
      {{0xD7, 0xCD, 0xC6, 0x9A}, PictureFormat::Metafile},  // a placeable Windows metafile
      {{1, 0, 9, 0, 0, 3}, PictureFormat::Metafile},        // a Windows metafile in memory, version 3
      {{2, 0, 9, 0, 0, 1}, PictureFormat::Metafile},        // on disk, version 1
      // One byte short of each signature, or one byte off.
      {{0xFF, 0xD8}, std::nullopt},
      {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A}, std::nullopt},
      {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0B}, std::nullopt},
      {{'B'}, std::nullopt},
      {{'I', 'I', 0, '*'}, std::nullopt},
      {{'M', 'M', '*', 0}, std::nullopt},
      {{0, 0, 2, 0}, std::nullopt},
      {{'R', 'I', 'F', 'F', 0x10, 0, 0, 0, 'W', 'E', 'B'}, std::nullopt},
      {{'R', 'I', 'F', 'F', 0x10, 0, 0, 0, 'W', 'A', 'V', 'E'}, std::nullopt},  // a sound
      {{'G', 'I', 'F', '8', '8', 'a'}, std::nullopt},
      {{0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'h', 'e', 'i'}, std::nullopt},
      {{0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'm', 'p', '4', '2'}, std::nullopt},  // a video
      {{0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'a', 'v', 'i'}, std::nullopt},
      {{0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'a', 'v', '1', 'f'}, std::nullopt},
      {{0, 0, 0, 0x18, 'f', 't', 'y', 'q', 'h', 'e', 'i', 'c'}, std::nullopt},
      {{'G', 'I', 'F', '8', '9'}, std::nullopt},  // a cursor: no kind of its own, read as its name says
      {emf_header_start(43), std::nullopt},
      {emf_header_start(44, 2), std::nullopt},  // not the header record
      {{1, 0, 0, 0, 0x58, 0, 0, 0}, std::nullopt},  // an enhanced metafile's header cut short
      {{0xD7, 0xCD, 0xC6}, std::nullopt},
      {{0xD7, 0xCD, 0xC6, 0x9B}, std::nullopt},
      {{1, 0, 9, 0, 0}, std::nullopt},
      {{3, 0, 9, 0, 0, 3}, std::nullopt},
      {{1, 0, 8, 0, 0, 3}, std::nullopt},
      {{1, 0, 9, 0, 0, 2}, std::nullopt},
      {{1, 0, 9, 0, 1, 3}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const ContentCase& c : cases) {
    EXPECT_EQ(format_for_content(c.head), c.format) << testing::PrintToString(c.head);
  }
}

struct MisnamedCase {
  const wchar_t* file;  // named as another kind than its bytes are
  std::vector<std::uint8_t> bytes;
  const wchar_t* as_named;  // the same bytes under the name of their own kind
};

// The bytes decide the kind, in this process and in the decoder process alike; the name only where the bytes
// show no kind.
TEST(DecodePicture, APictureNamedAsAnotherKindIsReadAsWhatItIs) {
  const Image picture = pattern_image(24, 36, 5);
  const std::vector<std::uint8_t> png = encode_with_wic(picture, GUID_ContainerFormatPng);
  const std::vector<std::uint8_t> tiff = encode_with_wic(picture, GUID_ContainerFormatTiff);
  const std::vector<std::uint8_t> jpeg = encode_with_wic(picture, GUID_ContainerFormatJpeg);
  const MisnamedCase cases[] = {
      {L"png.jpg", png, L"png.png"},          {L"png.bmp", png, L"png.png"},
      {L"jpeg.bmp", jpeg, L"jpeg.jpg"},       {L"jpeg.png", jpeg, L"jpeg.jpg"},
      {L"bmp.tif", pipeline::encode_bmp(picture), L"bmp.bmp"},
      {L"tiff.ico", tiff, L"tiff.tif"},       {L"tiff.jpeg", tiff, L"tiff.tif"},
      {L"png.emf", png, L"png.png"},          {L"bmp.wmf", pipeline::encode_bmp(picture), L"bmp.bmp"},
  };
  TempFolder folder;
  for (const MisnamedCase& c : cases) {
    SCOPED_TRACE(to_utf8(c.file));
    write_bytes(folder.path(c.file), c.bytes);
    write_bytes(folder.path(c.as_named), c.bytes);
    const Image own = decode_picture_file(folder.path(c.as_named), format_for_path(c.as_named));
    if (std::wstring_view(c.as_named).ends_with(L".jpg")) {
      ASSERT_EQ(own.size(), picture.size());
    } else {
      ASSERT_EQ(own, picture);
    }
    EXPECT_EQ(decode_picture_file(folder.path(c.file), format_for_path(c.file)), own);
    const NormalisedPicture opened = decode_normalised(folder.path(c.file), format_for_path(c.file));
    EXPECT_EQ(opened.size, picture.size());
    EXPECT_EQ(opened.pixels, normalise(own, 320, 480));
  }
}

// A metafile's first bytes show its kind under any name: it is refused as a metafile is, in this process and in
// the decoder process (the window then draws it instead). A header cut short shows no kind, and the name decides.
TEST(DecodePicture, AMetafileIsRefusedAsOneUnderAnyName) {
  std::vector<std::uint8_t> placeable = {0xD7, 0xCD, 0xC6, 0x9A}, windows = {2, 0, 9, 0, 0, 3};
  placeable.resize(60);
  windows.resize(60);
  const std::wstring as_metafile = metafile_conversion_error().message();
  struct Case {
    const wchar_t* file;
    std::vector<std::uint8_t> bytes;
    std::wstring refusal_start;  // as_metafile, or the start of the named reader's refusal
  };
  TempFolder folder;
  const Case cases[] = {
      {L"emf.jpg", emf_header_start(44), as_metafile},
      {L"placeable.png", placeable, as_metafile},
      {L"wmf.bmp", windows, as_metafile},
      {L"cut.jpg", emf_header_start(43),
       L"The picture file \"" + folder.path(L"cut.jpg") + L"\" is damaged or not a JPEG picture. "},
      {L"cut.emf", emf_header_start(43), as_metafile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(to_utf8(c.file));
    write_bytes(folder.path(c.file), c.bytes);
    const std::wstring here = decode_error(folder.path(c.file), format_for_path(c.file));
    EXPECT_TRUE(starts_with(here, c.refusal_start)) << to_utf8(here);
    std::wstring apart;
    try {
      decode_normalised(folder.path(c.file), format_for_path(c.file));
    } catch (const Error& error) {
      apart = error.message();
    }
    EXPECT_TRUE(starts_with(apart, c.refusal_start)) << to_utf8(apart);
  }
}

// Bytes of no known kind go to the reader the name says, which refuses them in its own words.
TEST(DecodePicture, BytesOfNoKnownKindAreRefusedByTheNamedKindsReader) {
  TempFolder folder;
  const std::vector<std::uint8_t> garbage(300, 0x5A);
  for (const auto& [file, kind] : {std::pair{L"a.tif", L"a TIFF picture"}, std::pair{L"a.ico", L"an icon"},
                                   std::pair{L"a.bmp", L"a Windows bitmap"}, std::pair{L"a.png", L"a PNG picture"}}) {
    write_bytes(folder.path(file), garbage);
    const std::wstring start = L"The picture file \"" + folder.path(file) + L"\" is damaged or not " + kind + L". ";
    EXPECT_TRUE(starts_with(decode_error(folder.path(file), format_for_path(file)), start)) << to_utf8(file);
    std::wstring opened;
    try {
      decode_normalised(folder.path(file), format_for_path(file));
    } catch (const Error& error) {
      opened = error.message();
    }
    EXPECT_TRUE(starts_with(opened, start)) << to_utf8(opened);
  }
}

// A file of a few hundred bytes that declares 65500 x 65500 pixels is refused before anything is allocated.
TEST(DecodePicture, AbsurdDeclaredSizeIsRefused) {
  TempFolder folder;
  // A Windows bitmap header and 200 bytes of pixels.
  std::vector<std::uint8_t> bmp = pipeline::encode_bmp(pattern_image(5, 10));
  const std::uint8_t huge[4] = {0xDC, 0xFF, 0, 0};  // 65500
  std::copy(huge, huge + 4, bmp.begin() + 18);
  std::copy(huge, huge + 4, bmp.begin() + 22);
  write_bytes(folder.path(L"huge.bmp"), bmp);
  // A JPEG whose frame header says 65500 x 65500.
  std::vector<std::uint8_t> jpeg = encode_with_wic(pattern_image(16, 16), GUID_ContainerFormatJpeg);
  bool patched = false;
  for (size_t i = 2; i + 8 < jpeg.size() && !patched; ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = jpeg[i + 7] = 0xFF;
      jpeg[i + 6] = jpeg[i + 8] = 0xDC;
      patched = true;
    }
  }
  ASSERT_TRUE(patched);
  write_bytes(folder.path(L"huge.jpg"), jpeg);

  for (const auto& [name, format] : {std::pair{L"huge.bmp", PictureFormat::Bitmap}, std::pair{L"huge.jpg", PictureFormat::Jpeg}}) {
    const std::wstring message = decode_error(folder.path(name), format);
    EXPECT_NE(message.find(L"65500 x 65500"), std::wstring::npos) << to_utf8(message);
    EXPECT_NE(message.find(folder.path(name)), std::wstring::npos) << to_utf8(message);
  }
}

// An EXIF block (APP1) holding only the orientation tag, in little-endian TIFF layout.
std::vector<std::uint8_t> exif_orientation_block(std::uint8_t orientation) {
  return {0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0,  // APP1, length 34, "Exif"
          'I', 'I', 42, 0, 8, 0, 0, 0,                   // TIFF header, first IFD at 8
          1, 0,                                          // one entry
          0x12, 0x01, 3, 0, 1, 0, 0, 0, orientation, 0, 0, 0,  // 274 = orientation, SHORT, 1 value
          0, 0, 0, 0};                                   // no next IFD
}

// A 64x32 picture of four flat blocks (red, blue / green, white) stored with orientation 6 is shown turned
// 90 degrees clockwise: 32x64, the stored left column on top.
TEST(DecodePicture, JpegIsTurnedUprightByItsOrientation) {
  Image stored(64, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x)
      stored.at(x, y) = y < 16 ? (x < 32 ? rgb(255, 0, 0) : rgb(0, 0, 255)) : (x < 32 ? rgb(0, 160, 0) : kWhite);
  std::vector<std::uint8_t> jpeg = encode_with_wic(stored, GUID_ContainerFormatJpeg);
  const std::vector<std::uint8_t> exif = exif_orientation_block(6);
  jpeg.insert(jpeg.begin() + 2, exif.begin(), exif.end());
  TempFolder folder;
  write_bytes(folder.path(L"phone.jpg"), jpeg);

  const Image shown = decode_picture_file(folder.path(L"phone.jpg"), PictureFormat::Jpeg);
  ASSERT_EQ(shown.size(), (Size{32, 64}));
  EXPECT_TRUE(close_to(shown.at(8, 16), rgb(0, 160, 0))) << std::hex << shown.at(8, 16);
  EXPECT_TRUE(close_to(shown.at(24, 16), rgb(255, 0, 0))) << std::hex << shown.at(24, 16);
  EXPECT_TRUE(close_to(shown.at(8, 48), kWhite)) << std::hex << shown.at(8, 48);
  EXPECT_TRUE(close_to(shown.at(24, 48), rgb(0, 0, 255))) << std::hex << shown.at(24, 48);
}

// A 3x2 picture with letters for pixels:  a b c   turned as each orientation asks.
//                                          d e f
TEST(Orientation, EveryValueTurnsOrMirrorsAsExifSays) {
  Image stored(3, 2);
  const Pixel a = 1, b = 2, c = 3, d = 4, e = 5, f = 6;
  stored.at(0, 0) = a, stored.at(1, 0) = b, stored.at(2, 0) = c;
  stored.at(0, 1) = d, stored.at(1, 1) = e, stored.at(2, 1) = f;
  struct Case {
    int orientation;
    std::vector<std::vector<Pixel>> rows;
  };
  const Case cases[] = {
      {1, {{a, b, c}, {d, e, f}}},
      {2, {{c, b, a}, {f, e, d}}},
      {3, {{f, e, d}, {c, b, a}}},
      {4, {{d, e, f}, {a, b, c}}},
      {5, {{a, d}, {b, e}, {c, f}}},
      {6, {{d, a}, {e, b}, {f, c}}},
      {7, {{f, c}, {e, b}, {d, a}}},
      {8, {{c, f}, {b, e}, {a, d}}},
      {0, {{a, b, c}, {d, e, f}}},
      {9, {{a, b, c}, {d, e, f}}},
  };
  for (const Case& test_case : cases) {
    Image expected(static_cast<int>(test_case.rows[0].size()), static_cast<int>(test_case.rows.size()));
    for (size_t y = 0; y < test_case.rows.size(); ++y)
      for (size_t x = 0; x < test_case.rows[y].size(); ++x)
        expected.at(static_cast<int>(x), static_cast<int>(y)) = test_case.rows[y][x];
    EXPECT_EQ(apply_orientation(stored, test_case.orientation), expected) << "orientation " << test_case.orientation;
  }
}

}  // namespace
}  // namespace tessary::decode
