// JPEG files decoded by the linked libjpeg-turbo against what Debian's djpeg makes of the same files (made at
// build time by make_jpeg_files.py into the build folder).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "decode/decode.h"
#include "base/error.h"
#include "pipeline/fixtures.h"
#include "decode/kinds/jpeg.h"
#include "pixels/frame.h"
#include "pixels/normalise.h"
#include "decode/pixel_sink.h"

namespace tessary::decode {
namespace {

std::wstring jpeg_file(const std::string& name) {
  return L"Z:" + from_utf8(TESSARY_BINARY_DIR) + L"/jpeg_files/" + from_utf8(name);
}

// A binary PPM (P6) or PGM (P5) as djpeg writes it, as 0x00RRGGBB.
Image read_pnm(const std::wstring& path) {
  const std::vector<std::uint8_t> bytes = test::read_bytes(path);
  size_t at = 0;
  auto token = [&]() {
    while (at < bytes.size() && std::isspace(bytes[at])) ++at;
    std::string text;
    while (at < bytes.size() && !std::isspace(bytes[at])) text += static_cast<char>(bytes[at++]);
    return text;
  };
  const std::string magic = token();
  const int width = std::stoi(token()), height = std::stoi(token());
  token();  // 255
  ++at;
  const size_t channels = magic == "P6" ? 3 : 1;
  EXPECT_EQ(bytes.size() - at, static_cast<size_t>(width) * height * channels) << to_utf8(path);
  Image picture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = &bytes[at + (static_cast<size_t>(y) * width + x) * channels];
      picture.at(x, y) = channels == 3 ? rgb(p[0], p[1], p[2]) : rgb(p[0], p[0], p[0]);
    }
  return picture;
}

// The first pixel that differs, for a readable failure.
std::string first_difference(const Image& a, const Image& b) {
  if (a.width() != b.width() || a.height() != b.height())
    return "size " + std::to_string(a.width()) + "x" + std::to_string(a.height()) + " vs " +
           std::to_string(b.width()) + "x" + std::to_string(b.height());
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.at(x, y) != b.at(x, y)) {
        char text[96];
        snprintf(text, sizeof text, "pixel (%d,%d): %06X vs %06X", x, y, a.at(x, y), b.at(x, y));
        return text;
      }
  return "";
}

struct ReferenceCase {
  const char* jpeg;
  const char* reference;  // djpeg's decode, turned upright where the file says so
};

TEST(JpegDecode, EveryKindOfFileGivesExactlyDjpegsPixels) {
  const ReferenceCase cases[] = {
      {"s420.jpg", "s420.ppm"},
      {"s422.jpg", "s422.ppm"},
      {"s444.jpg", "s444.ppm"},
      {"grey.jpg", "grey.ppm"},
      {"rgb.jpg", "rgb.ppm"},
      {"cmyk.jpg", "cmyk.ppm"},
      {"progressive.jpg", "progressive.ppm"},
      {"restart.jpg", "restart.ppm"},
      {"arithmetic.jpg", "arithmetic.ppm"},
      {"progressive_arithmetic.jpg", "progressive_arithmetic.ppm"},
      {"exif1.jpg", "s420-o1.ppm"},
      {"exif2.jpg", "s420-o2.ppm"},
      {"exif3.jpg", "s420-o3.ppm"},
      {"exif4.jpg", "s420-o4.ppm"},
      {"exif5.jpg", "s420-o5.ppm"},
      {"exif6.jpg", "s420-o6.ppm"},
      {"exif7.jpg", "s420-o7.ppm"},
      {"exif8.jpg", "s420-o8.ppm"},
  };
  for (const ReferenceCase& c : cases) {
    const Image expected = read_pnm(jpeg_file(c.reference));
    const Image decoded = decode_picture_file(jpeg_file(c.jpeg), PictureFormat::Jpeg);
    EXPECT_EQ(first_difference(decoded, expected), "") << c.jpeg;
    // The 320x480 picture the Open command keeps is the filter applied to that whole decode.
    const NormalisedPicture averaged = decode_normalised(jpeg_file(c.jpeg), PictureFormat::Jpeg);
    EXPECT_EQ(averaged.size, (Size{expected.width(), expected.height()})) << c.jpeg;
    EXPECT_EQ(first_difference(averaged.pixels, normalise(expected)), "") << c.jpeg;
  }
}

TEST(JpegDecode, ALargeProgressiveFileAveragedEqualsTheWholeDecodeAveraged) {
  const Image expected = read_pnm(jpeg_file("large.ppm"));
  const NormalisedPicture averaged = decode_normalised(jpeg_file("large.jpg"), PictureFormat::Jpeg);
  EXPECT_EQ(averaged.size, (Size{1003, 701}));
  EXPECT_EQ(first_difference(averaged.pixels, normalise(expected)), "");
}

// A region is decoded over its columns only (and a margin past each side), which must leave its pixels exactly
// those of the whole decode: every kind of file, regions whose sides fall anywhere in an iMCU column or on the
// picture's edges, a file whose orientation turns it; averaged to the region's own size (its pixels as decoded,
// the test that sees a changed edge pixel) and to a smaller target.
TEST(JpegDecode, ARegionDecodedOverItsColumnsIsExactlyThatOfTheWholeDecode) {
  const char* const files[] = {"s420.jpg",    "s422.jpg",        "s444.jpg",   "grey.jpg",
                               "rgb.jpg",     "cmyk.jpg",        "progressive.jpg", "restart.jpg",
                               "arithmetic.jpg", "progressive_arithmetic.jpg", "exif6.jpg", "exif3.jpg"};
  for (const char* file : files) {
    const Image whole = decode_picture_file(jpeg_file(file), PictureFormat::Jpeg);
    const std::int32_t w = whole.width(), h = whole.height();
    const Rect regions[] = {{5, 0, w - 40, h},  {17, 3, 18, h - 2}, {40, 0, w, h},
                            {0, 10, 33, h - 7}, {w - 31, 0, w - 30, h}, largest_square(whole.size())};
    for (const Rect& region : regions) {
      SCOPED_TRACE(std::string(file) + " columns " + std::to_string(region.left) + "-" + std::to_string(region.right));
      for (const Size target : {Size{region.width(), region.height()}, Size{3, 7}}) {
        const NormalisedPicture framed = decode_normalised_region(jpeg_file(file), PictureFormat::Jpeg, region, target);
        EXPECT_EQ(first_difference(framed.pixels, normalise_region(whole, region, target)), "");
      }
    }
  }
}

// A large target is averaged in parts of its columns on threads of their own, the picture's square decoded over
// its columns only: still exactly the whole decode's square averaged, stretched and shrunk, and turned after.
TEST(JpegDecode, ALargeTargetAveragedInPartsEqualsTheWholeDecodeAveraged) {
  const Image expected = read_pnm(jpeg_file("large.ppm"));
  const Rect square = largest_square(expected.size());
  for (const Size target : {Size{1500, 1400}, Size{1001, 1000}}) {
    SCOPED_TRACE(std::to_string(target.width) + "x" + std::to_string(target.height));
    if (std::thread::hardware_concurrency() > 1) {
      EXPECT_GT(averaging_parts(target), 1u);
    }
    const NormalisedPicture averaged =
        decode_normalised(jpeg_file("large.jpg"), PictureFormat::Jpeg, target, {PictureRegion::Kind::LargestSquare});
    EXPECT_EQ(first_difference(averaged.pixels, normalise_region(expected, square, target)), "");
  }
  // A picture its orientation turns, averaged in parts before the result is turned.
  const Image turned = read_pnm(jpeg_file("s420-o6.ppm"));
  const NormalisedPicture stretched = decode_normalised(jpeg_file("exif6.jpg"), PictureFormat::Jpeg, {1200, 1100});
  EXPECT_EQ(first_difference(stretched.pixels, normalise(turned, 1200, 1100)), "");
}

TEST(JpegDecode, FromMemoryAsFromTheFile) {
  const std::vector<std::uint8_t> bytes = test::read_bytes(jpeg_file("exif6.jpg"));
  const Image from_memory = decode_picture_memory(bytes, PictureFormat::Jpeg);
  EXPECT_EQ(first_difference(from_memory, read_pnm(jpeg_file("s420-o6.ppm"))), "");
}

// The program's built-in pictures are decoded on threads that never started COM.
TEST(JpegDecode, NeedsNoCom) {
  const std::vector<std::uint8_t> bytes = test::read_bytes(jpeg_file("s444.jpg"));
  Image decoded;
  std::wstring failure;
  std::thread worker([&] {
    try {
      decoded = decode_picture_memory(bytes, PictureFormat::Jpeg);
    } catch (const Error& error) {
      failure = error.message();
    }
  });
  worker.join();
  EXPECT_EQ(failure, L"");
  EXPECT_EQ(first_difference(decoded, read_pnm(jpeg_file("s444.ppm"))), "");
}

struct RefusalCase {
  const char* file;
  const wchar_t* after_name;  // what the message says after "The picture file "PATH" "
};

TEST(JpegDecode, RefusalsNameTheFileAndWhatIsWrong) {
  const RefusalCase cases[] = {
      {"truncated.jpg", L"is damaged or not a JPEG picture. The file ends too early."},
      {"marker_in_data.jpg", L"is damaged or not a JPEG picture. Its data is damaged."},
      {"twelve_bit.jpg", L"is a JPEG picture of a kind this program does not read. Its samples have more than 8 bits."},
      {"lossless.jpg",
       L"is a JPEG picture of a kind this program does not read. It is coded in a way this program does not read "
       L"(lossless or hierarchical)."},
      {"absurd.jpg", L"is too large (20000 x 20000 pixels; at most 200 million)"},
      // libjpeg's own limit on a side, at it and one past it.
      {"too_wide.jpg",
       L"is a JPEG picture of a kind this program does not read. It is wider or taller than 65500 pixels, the most "
       L"the JPEG decoder reads."},
      {"widest.jpg", L"is damaged or not a JPEG picture. Its data is damaged."},
      {"bad_huffman.jpg", L"is damaged or not a JPEG picture. Its data is damaged."},
      {"scan_bomb.jpg", L"is damaged or not a JPEG picture. It has more than 100 scans."},
  };
  for (const RefusalCase& c : cases) {
    const std::wstring path = jpeg_file(c.file);
    for (const bool averaged : {false, true}) {
      std::wstring message;
      try {
        if (averaged)
          decode_normalised(path, PictureFormat::Jpeg);
        else
          decode_picture_file(path, PictureFormat::Jpeg);
      } catch (const Error& error) {
        message = error.message();
      }
      EXPECT_EQ(message, L"The picture file \"" + path + L"\" " + c.after_name) << c.file << " averaged " << averaged;
    }
  }
}

}  // namespace
}  // namespace tessary::decode
