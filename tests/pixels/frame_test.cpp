// The 2:3 frame: where it starts, how it moves and sizes, and the region of the original picture it gives,
// averaged with the area-average filter, from the file and in every EXIF orientation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/bmp.h"
#include "decode/decode.h"
#include "pipeline/fixtures.h"
#include "pixels/frame.h"
#include "pixels/normalise.h"

namespace tessary::pipeline {
namespace {

using test::pattern_image;
using test::TempFolder;

constexpr Size kTarget{320, 480};

struct FrameCase {
  Size picture;
  Rect frame;
};

TEST(Frame, StartsAsTheLargestCentred2To3Region) {
  const FrameCase cases[] = {
      {{960, 480}, {320, 0, 640, 480}},    // wide: full height, the middle third
      {{320, 480}, {0, 0, 320, 480}},      // already 2:3
      {{660, 960}, {10, 0, 650, 960}},     // wider than 2:3 by a little
      {{300, 600}, {0, 75, 300, 525}},     // tall: full width, centred vertically
      {{4000, 3000}, {1000, 0, 3000, 3000}},
      {{1001, 301}, {400, 0, 600, 300}},   // odd sizes: whole 2k x 3k, spare pixels halved rounding down
      {{20, 20}, {4, 1, 16, 19}},          // smaller than the least frame the wheel makes: still 2:3
  };
  for (const FrameCase& c : cases) {
    EXPECT_EQ(largest_frame(c.picture), c.frame) << c.picture.width << "x" << c.picture.height;
  }
}

TEST(Frame, MovesAndStaysInsideThePicture) {
  const Size picture{960, 480};
  const Rect start = largest_frame(picture);
  EXPECT_EQ(moved_frame(start, picture, 120, 0), (Rect{440, 0, 760, 480}));
  EXPECT_EQ(moved_frame(start, picture, -120, 35), (Rect{200, 0, 520, 480}));  // no room to move down
  EXPECT_EQ(moved_frame(start, picture, -5000, 0), (Rect{0, 0, 320, 480}));
  EXPECT_EQ(moved_frame(start, picture, 5000, 0), (Rect{640, 0, 960, 480}));
  const Rect small{100, 100, 132, 148};
  EXPECT_EQ(moved_frame(small, picture, -200, 1000), (Rect{0, 432, 32, 480}));
}

TEST(Frame, WheelSizesItAboutItsCentreWithinItsLimits) {
  const Size picture{960, 480};
  const Rect start = largest_frame(picture);  // k = 160
  const Rect smaller = zoomed_frame(start, picture, 1);  // k = 144
  EXPECT_EQ(smaller, (Rect{336, 24, 624, 456}));
  EXPECT_EQ(zoomed_frame(smaller, picture, -1), (Rect{322, 3, 638, 477})) << "288x432 -> 316x474 about the same centre";
  EXPECT_EQ(zoomed_frame(start, picture, -3), start) << "never larger than the largest";
  const Rect least = zoomed_frame(start, picture, 100);
  EXPECT_EQ(least.width(), kMinFrameSize.width);
  EXPECT_EQ(least.height(), kMinFrameSize.height);
  EXPECT_EQ(least, (Rect{464, 216, 496, 264}));
  // Near an edge, a larger frame is pushed back inside.
  const Rect corner = moved_frame(least, picture, -1000, -1000);
  EXPECT_EQ(zoomed_frame(corner, picture, -1), (Rect{0, 0, 34, 51}));
  EXPECT_EQ(centred_frame(corner, picture), least);
}

// Cutting a region from the upright picture and averaging it equals averaging the mapped region of the stored
// picture and turning the result, for every orientation and regions touching each edge.
TEST(Frame, StoredRegionGivesTheSameAveragedPixelsInEveryOrientation) {
  const Image stored = pattern_image(57, 41, 3);
  for (int orientation = 1; orientation <= 8; ++orientation) {
    const Image upright = decode::apply_orientation(stored, orientation);
    const bool swaps = orientation >= 5;
    const Rect regions[] = {{0, 0, 10, 15}, {upright.width() - 12, 3, upright.width(), 21},
                            {5, upright.height() - 9, 11, upright.height()}, {0, 0, upright.width(), upright.height()}};
    for (const Rect& region : regions) {
      SCOPED_TRACE("orientation " + std::to_string(orientation) + " region " + std::to_string(region.left) + "," +
                   std::to_string(region.top));
      const Size target{8, 12};
      const Image expected = normalise_region(upright, region, target);
      const Rect in_stored = stored_region(region, stored.size(), orientation);
      const Image averaged =
          normalise_region(stored, in_stored, swaps ? Size{target.height, target.width} : target);
      EXPECT_TRUE(decode::apply_orientation(averaged, orientation) == expected);
    }
  }
}

// A landscape picture: 960x480, its largest frame the middle 320 columns, which come through untouched; a
// larger picture's frame is the rounded mean of each 2x2 block of the region.
TEST(Frame, FileRegionIsExactlyThoseColumnsOfTheOriginal) {
  TempFolder folder;
  const Image wide = pattern_image(960, 480, 9);
  const std::wstring path = folder.path(L"wide.bmp");
  write_bmp_file(path, wide);
  const decode::NormalisedPicture framed = decode::decode_normalised_region(path, decode::PictureFormat::Bitmap, largest_frame(wide.size()), kTarget);
  EXPECT_EQ(framed.size, wide.size());
  ASSERT_EQ(framed.pixels.size(), kTarget);
  for (std::int32_t y = 0; y < 480; ++y)
    for (std::int32_t x = 0; x < 320; ++x)
      ASSERT_EQ(framed.pixels.at(x, y), wide.at(320 + x, y)) << x << "," << y;

  const Image big = pattern_image(1920, 960, 2);
  const std::wstring big_path = folder.path(L"big.bmp");
  write_bmp_file(big_path, big);
  const Rect moved = moved_frame(largest_frame(big.size()), big.size(), 333, 0);  // columns 973..1612
  const Image averaged = decode::decode_normalised_region(big_path, decode::PictureFormat::Bitmap, moved, kTarget).pixels;
  for (std::int32_t y = 0; y < 480; y += 7) {
    for (std::int32_t x = 0; x < 320; x += 5) {
      Pixel want = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        unsigned sum = 0;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) sum += (big.at(moved.left + 2 * x + dx, 2 * y + dy) >> shift) & 0xFF;
        want |= ((sum + 2) / 4) << shift;
      }
      ASSERT_EQ(averaged.at(x, y), want) << x << "," << y;
    }
  }
}

// A photo with an EXIF orientation: the region is of the upright picture, as the user sees it.
TEST(Frame, JpegRegionFollowsTheOrientation) {
  TempFolder folder;
  const std::vector<std::uint8_t> jpeg = test::encode_with_wic(pattern_image(300, 200, 4), GUID_ContainerFormatJpeg);
  for (std::uint8_t orientation : {1, 3, 6, 8}) {
    SCOPED_TRACE("orientation " + std::to_string(orientation));
    std::vector<std::uint8_t> tagged = jpeg;
    const std::vector<std::uint8_t> exif = {0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                                            0x12, 0x01, 3, 0, 1, 0, 0, 0, orientation, 0, 0, 0, 0, 0, 0, 0};
    tagged.insert(tagged.begin() + 2, exif.begin(), exif.end());
    const std::wstring path = folder.path(L"photo" + std::to_wstring(orientation) + L".jpg");
    test::write_bytes(path, tagged);
    const Image whole = decode::decode_picture_file(path, decode::PictureFormat::Jpeg);
    const Rect frame = moved_frame(zoomed_frame(largest_frame(whole.size()), whole.size(), 2), whole.size(), 17, -9);
    const decode::NormalisedPicture framed = decode::decode_normalised_region(path, decode::PictureFormat::Jpeg, frame, kTarget);
    EXPECT_EQ(framed.size, whole.size());
    EXPECT_TRUE(framed.pixels == normalise_region(whole, frame, kTarget));
  }
}

TEST(Frame, RegionOutsideThePictureIsRefused) {
  TempFolder folder;
  const std::wstring path = folder.path(L"small.bmp");
  write_bmp_file(path, pattern_image(60, 90));
  for (const Rect& region : {Rect{-1, 0, 20, 30}, Rect{0, 0, 61, 90}, Rect{10, 10, 10, 40}}) {
    EXPECT_THROW(decode::decode_normalised_region(path, decode::PictureFormat::Bitmap, region, kTarget), Error);
    EXPECT_THROW(normalise_region(pattern_image(60, 90), region, kTarget), Error);
  }
}

}  // namespace
}  // namespace tessary::pipeline
