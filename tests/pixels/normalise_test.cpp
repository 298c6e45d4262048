#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <vector>

#include "base/error.h"
#include "pipeline/fixtures.h"
#include "pixels/normalise.h"

namespace tessary::pipeline {
namespace {

using test::pattern_image;

Image from_rows(const std::vector<std::vector<Pixel>>& rows) {
  Image image(static_cast<std::int32_t>(rows[0].size()), static_cast<std::int32_t>(rows.size()));
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x) image.at(static_cast<int>(x), static_cast<int>(y)) = rows[y][x];
  return image;
}

TEST(Normalise, SourceSizeComesThroughUnchanged) {
  const Image picture = pattern_image(320, 480);
  EXPECT_EQ(normalise(picture), picture);
}

TEST(Normalise, ClearsTheFourthByte) {
  Image picture = pattern_image(640, 960);
  Image expected = normalise(picture);
  for (int y = 0; y < 960; ++y)
    for (int x = 0; x < 640; ++x) picture.at(x, y) |= 0xAB000000u;
  EXPECT_EQ(normalise(picture), expected);
  Image same_size = pattern_image(320, 480);
  same_size.at(5, 7) |= 0xFF000000u;
  EXPECT_EQ(normalise(same_size), pattern_image(320, 480));
}

// Halving both ways gives each 2x2 block's mean, rounded to nearest (halves up).
TEST(Normalise, HalvesToRoundedMeansOfTwoByTwoBlocks) {
  Image picture(640, 960);
  for (int y = 0; y < 960; ++y)
    for (int x = 0; x < 640; ++x)
      picture.at(x, y) = rgb((x * 37 + y * 11) & 0xFF, (x * 5 + y * 101) & 0xFF, (x ^ y) & 0xFF);
  const Image result = normalise(picture);
  ASSERT_EQ(result.size(), (Size{320, 480}));
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 320; ++x) {
      const Pixel a = picture.at(2 * x, 2 * y), b = picture.at(2 * x + 1, 2 * y);
      const Pixel c = picture.at(2 * x, 2 * y + 1), d = picture.at(2 * x + 1, 2 * y + 1);
      auto mean = [&](unsigned (*channel)(Pixel)) {
        return (channel(a) + channel(b) + channel(c) + channel(d) + 2) / 4;
      };
      ASSERT_EQ(result.at(x, y), rgb(mean(red), mean(green), mean(blue))) << x << "," << y;
    }
  }
}

struct SmallCase {
  const char* name;
  std::vector<std::vector<Pixel>> source;
  Size size;
  std::vector<std::vector<Pixel>> expected;
};

// Worked by hand. 3 -> 2 across: pixel 0 covers source [0, 1.5), pixel 1 covers [1.5, 3).
const SmallCase kSmallCases[] = {
    // (10 + 21/2) / 1.5 = 13.67 -> 14; (21/2 + 40) / 1.5 = 33.67 -> 34; the other channels likewise.
    {"three_to_two_across", {{rgb(10, 0, 200), rgb(21, 3, 100), rgb(40, 255, 0)}}, {2, 1},
     {{rgb(14, 1, 167), rgb(34, 171, 33)}}},
    // Blue = 90x + 30y is linear, so each area's mean is its value at the area's weighted centre: index 1/3 or
    // 5/3 along each axis, giving 40, 160, 80 and 200.
    {"three_by_three_to_two_by_two",
     {{0, 90, 180}, {30, 120, 210}, {60, 150, 240}}, {2, 2},
     {{40, 160}, {80, 200}}},
    // A mean that falls on a half rounds up: (10 + 11) / 2 = 10.5 -> 11.
    {"half_rounds_up", {{rgb(10, 10, 10), rgb(11, 10, 11)}}, {1, 1}, {{rgb(11, 10, 11)}}},
    // Stretching 2 -> 3: the middle pixel covers [2/3, 4/3), half of each source pixel.
    {"two_to_three_stretches", {{rgb(0, 0, 0), rgb(100, 201, 255)}}, {3, 1},
     {{rgb(0, 0, 0), rgb(50, 101, 128), rgb(100, 201, 255)}}},
    // Squeezing across while stretching down.
    {"two_by_one_to_one_by_two", {{rgb(0, 20, 40), rgb(100, 120, 140)}}, {1, 2},
     {{rgb(50, 70, 90)}, {rgb(50, 70, 90)}}},
};

class NormaliseSmall : public testing::TestWithParam<SmallCase> {};

TEST_P(NormaliseSmall, MatchesHandWorkedValues) {
  const SmallCase& c = GetParam();
  EXPECT_EQ(normalise(from_rows(c.source), c.size.width, c.size.height), from_rows(c.expected));
}

INSTANTIATE_TEST_SUITE_P(, NormaliseSmall, testing::ValuesIn(kSmallCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The placeholder picture is stretched up: corners keep their source pixels, a flat colour stays flat, and
// one pixel inside checks the weights.
TEST(Normalise, StretchesSmallPicturesUp) {
  const Image picture = pattern_image(88, 49);
  const Image result = normalise(picture);
  ASSERT_EQ(result.size(), (Size{320, 480}));
  EXPECT_EQ(result.at(0, 0), picture.at(0, 0));
  EXPECT_EQ(result.at(319, 0), picture.at(87, 0));
  EXPECT_EQ(result.at(0, 479), picture.at(0, 48));
  EXPECT_EQ(result.at(319, 479), picture.at(87, 48));
  // Destination x = 3 covers source [264/320, 352/320): 56/88 of column 0 and 32/88 of column 1, whose red
  // values are 0 and 1: 32/88 = 0.36 -> 0. x = 4 covers [352, 440)/320: 88/88 of column 1 -> 1. Rows 0-9
  // (dest y * 49 / 480 < 1) lie inside source row 0.
  EXPECT_EQ(red(result.at(3, 5)), 0u);
  EXPECT_EQ(red(result.at(4, 5)), 1u);
  EXPECT_EQ(green(result.at(4, 5)), 0u);

  const Image flat = normalise(test::solid_image(88, 49, rgb(12, 34, 56)));
  EXPECT_EQ(flat, test::solid_image(320, 480, rgb(12, 34, 56)));
}

// Large ratios: a flat picture stays exactly flat, and a two-colour picture split down a destination pixel
// boundary keeps its halves apart.
TEST(Normalise, LargeRatiosStayExact) {
  Image picture = test::solid_image(4000, 3000, rgb(200, 100, 50));
  for (int y = 0; y < 3000; ++y)
    for (int x = 0; x < 2000; ++x) picture.at(x, y) = rgb(1, 2, 3);
  const Image result = normalise(picture);
  for (int y = 0; y < 480; ++y) {
    ASSERT_EQ(result.at(0, y), rgb(1, 2, 3)) << y;
    ASSERT_EQ(result.at(159, y), rgb(1, 2, 3)) << y;
    ASSERT_EQ(result.at(160, y), rgb(200, 100, 50)) << y;
    ASSERT_EQ(result.at(319, y), rgb(200, 100, 50)) << y;
  }
}

// Tall ratios: hundreds of source rows under one destination row (the 16-bit row sums are carried over every
// 257 rows), and a picture so tall that a column's sum no longer fits in 32 bits.
struct TallCase {
  const char* name;
  Size source;
  Size target;
};

TEST(Normalise, TallRatiosStayExact) {
  const TallCase cases[] = {
      {"750_rows_per_row", {2, 1500}, {1, 2}},
      {"sum_beyond_32_bits", {1, 17'000'000}, {1, 1}},
  };
  for (const TallCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Bright values, so that any lost carry shows: blue 255, red and green from the row.
    Image picture(c.source.width, c.source.height);
    for (int y = 0; y < c.source.height; ++y)
      for (int x = 0; x < c.source.width; ++x) picture.at(x, y) = rgb(200 + y % 50, 255 - x - y % 7, 255);
    const Image result = normalise(picture, c.target.width, c.target.height);
    // Whole-number ratios: each destination pixel is the rounded mean of its block.
    const int bw = c.source.width / c.target.width, bh = c.source.height / c.target.height;
    for (int ty = 0; ty < c.target.height; ++ty) {
      for (int tx = 0; tx < c.target.width; ++tx) {
        std::uint64_t r = 0, g = 0, b = 0;
        for (int y = ty * bh; y < (ty + 1) * bh; ++y)
          for (int x = tx * bw; x < (tx + 1) * bw; ++x) {
            r += red(picture.at(x, y));
            g += green(picture.at(x, y));
            b += blue(picture.at(x, y));
          }
        const std::uint64_t n = static_cast<std::uint64_t>(bw) * bh;
        const auto mean = [&](std::uint64_t sum) { return static_cast<unsigned>((2 * sum + n) / (2 * n)); };
        EXPECT_EQ(result.at(tx, ty), rgb(mean(r), mean(g), mean(b))) << tx << "," << ty;
      }
    }
  }
}

// Fractional ratios both ways against the definition worked out directly: each destination pixel the sum of
// the source pixels it covers times the overlaps, divided by the area and rounded (halves up) in plain integer
// division. The sizes put many sums exactly halfway, where a rounding or division slip shows.
struct FractionCase {
  const char* name;
  Size source;
  Size target;
};

TEST(Normalise, FractionalRatiosMatchTheDefinition) {
  const FractionCase cases[] = {
      {"shrink_4_to_3", {40, 28}, {30, 21}},
      {"shrink_odd", {97, 61}, {40, 33}},
      {"one_destination_pixel", {251, 7}, {1, 1}},
      {"stretch", {7, 5}, {19, 13}},
  };
  for (const FractionCase& c : cases) {
    SCOPED_TRACE(c.name);
    Image picture(c.source.width, c.source.height);
    for (int y = 0; y < c.source.height; ++y)
      for (int x = 0; x < c.source.width; ++x)
        picture.at(x, y) = rgb((x * 37 + y * 11) & 0xFF, (x * y * 5 + 128) & 0xFF, (x & 1) != (y & 1) ? 255 : 0);
    const Image result = normalise(picture, c.target.width, c.target.height);
    const std::int64_t sw = c.source.width, sh = c.source.height, w = c.target.width, h = c.target.height;
    const auto overlap = [](std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1) {
      return std::max<std::int64_t>(0, std::min(a1, b1) - std::max(a0, b0));
    };
    for (std::int64_t ty = 0; ty < h; ++ty) {
      for (std::int64_t tx = 0; tx < w; ++tx) {
        std::uint64_t sum[3] = {0, 0, 0};
        for (std::int64_t y = 0; y < sh; ++y) {
          const std::int64_t oy = overlap(y * h, (y + 1) * h, ty * sh, (ty + 1) * sh);
          for (std::int64_t x = 0; oy > 0 && x < sw; ++x) {
            const std::int64_t ox = overlap(x * w, (x + 1) * w, tx * sw, (tx + 1) * sw);
            const Pixel p = picture.at(static_cast<int>(x), static_cast<int>(y));
            const auto weight = static_cast<std::uint64_t>(ox * oy);
            sum[0] += red(p) * weight;
            sum[1] += green(p) * weight;
            sum[2] += blue(p) * weight;
          }
        }
        const auto area = static_cast<std::uint64_t>(sw * sh);
        const auto mean = [&](std::uint64_t s) { return static_cast<unsigned>((2 * s + area) / (2 * area)); };
        ASSERT_EQ(result.at(static_cast<int>(tx), static_cast<int>(ty)), rgb(mean(sum[0]), mean(sum[1]), mean(sum[2])))
            << tx << "," << ty;
      }
    }
  }
}

// Rows fed in bands of any height, read through a stride wider than the picture, give exactly what the whole
// picture gives; the bands here cut across destination rows and across the 257-row carry of the 16-bit sums.
struct BandCase {
  const char* name;
  Size source;
  Size target;
  std::int32_t band;
};

TEST(AreaAverager, RowsInBandsGiveTheWholePicturesResult) {
  const BandCase cases[] = {
      {"one_row_at_a_time_shrinking", {641, 959}, {320, 480}, 1},
      {"odd_bands_shrinking", {641, 959}, {320, 480}, 7},
      {"bands_across_the_carry", {3, 2000}, {2, 3}, 300},
      {"odd_bands_stretching", {88, 49}, {320, 480}, 5},
      {"same_size_in_bands", {320, 480}, {320, 480}, 100},
      {"one_band_of_all_rows", {333, 17}, {320, 480}, 17},
  };
  for (const BandCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Image picture = pattern_image(c.source.width, c.source.height, 3);
    // The picture's rows inside a wider buffer whose extra pixels must be ignored.
    const std::int32_t stride = c.source.width + 5;
    std::vector<Pixel> buffer(static_cast<size_t>(stride) * static_cast<size_t>(c.source.height), 0xFFABCDEFu);
    for (std::int32_t y = 0; y < c.source.height; ++y)
      std::copy(picture.row(y), picture.row(y) + c.source.width, buffer.data() + static_cast<size_t>(y) * stride);
    AreaAverager averager(c.source, c.target);
    for (std::int32_t y = 0; y < c.source.height; y += c.band) {
      averager.add_rows(buffer.data() + static_cast<size_t>(y) * stride, std::min(c.band, c.source.height - y),
                        stride);
    }
    EXPECT_EQ(averager.finish(), normalise(picture, c.target.width, c.target.height));
  }
}

// The filter in parts of the target's columns, each fed only the source columns it reads and writing only its
// own columns of one shared result: together exactly the whole filter's result, whether the parts' edges fall
// inside a source column (shared by two parts) or on one, when shrinking, stretching or copying, and straight
// into a result given (the decoder process's exchange).
struct PartsCase {
  const char* name;
  Size source;
  Size target;
  std::vector<std::int32_t> edges;  // the parts' columns: [edges[i], edges[i + 1])
};

TEST(AreaAverager, PartsOfTheColumnsTogetherGiveTheWholeResult) {
  const PartsCase cases[] = {
      {"shrinking_edges_inside_source_columns", {97, 61}, {40, 33}, {0, 13, 14, 27, 40}},
      {"shrinking_by_whole_columns", {80, 20}, {40, 10}, {0, 20, 40}},
      {"shrinking_a_little", {400, 40}, {324, 30}, {0, 81, 162, 243, 324}},
      {"stretching", {7, 5}, {19, 13}, {0, 1, 10, 19}},
      {"same_size", {30, 20}, {30, 20}, {0, 11, 30}},
      {"one_part", {97, 61}, {40, 33}, {0, 40}},
  };
  for (const PartsCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Image picture = pattern_image(c.source.width, c.source.height, 6);
    Image result(c.target.width, c.target.height);
    for (Pixel& p : std::span(result.data(), static_cast<size_t>(c.target.width * c.target.height))) p = 0xFF123456u;
    for (size_t i = 0; i + 1 < c.edges.size(); ++i) {
      AreaAverager part(c.source, c.target, result.data(), Columns{c.edges[i], c.edges[i + 1]});
      const Columns read = part.source_columns();
      ASSERT_LE(0, read.left);
      ASSERT_LT(read.left, read.right);
      ASSERT_LE(read.right, c.source.width);
      for (std::int32_t y = 0; y < c.source.height; y += 4)
        part.add_rows(picture.row(y) + read.left, std::min(4, c.source.height - y), picture.width());
      EXPECT_TRUE(part.finish().empty());
    }
    EXPECT_EQ(result, normalise(picture, c.target.width, c.target.height));
  }
}

// A part reads only the source columns under its own target columns: the rest of each row may be anything.
TEST(AreaAverager, PartReadsOnlyTheColumnsUnderIt) {
  const Image picture = pattern_image(100, 10, 2);
  const Image whole = normalise(picture, 10, 5);
  Image spoiled = picture;
  Image result(10, 5);
  AreaAverager part(picture.size(), {10, 5}, result.data(), Columns{3, 7});
  const Columns read = part.source_columns();
  EXPECT_EQ(read.left, 30);
  EXPECT_EQ(read.right, 70);
  for (std::int32_t y = 0; y < 10; ++y)
    for (std::int32_t x = 0; x < 100; ++x)
      if (x < read.left || x >= read.right) spoiled.at(x, y) = 0x00FF00FFu;
  part.add_rows(spoiled.row(0) + read.left, 10, 100);
  part.finish();
  for (std::int32_t y = 0; y < 5; ++y) {
    for (std::int32_t x = 0; x < 10; ++x) {
      if (x >= 3 && x < 7) EXPECT_EQ(result.at(x, y), whole.at(x, y)) << x << "," << y;
      else EXPECT_EQ(result.at(x, y), kWhite) << "a column of another part written: " << x << "," << y;
    }
  }
}

// Feeding the filter wrongly is a mistake of the program, not something a picture can cause: it stops there.
TEST(AreaAverager, MissingOrExtraRowsStopTheProgram) {
  const Image picture = pattern_image(10, 6);
  const auto feed = [&](std::int32_t first, std::int32_t second) {
    AreaAverager averager(picture.size(), {4, 4});
    averager.add_rows(picture.data(), first, 10);
    if (second > 0) averager.add_rows(picture.row(first), second, 10);
    averager.finish();
  };
  EXPECT_DEATH(feed(5, 0), "too few rows");
  EXPECT_DEATH(feed(4, 3), "more rows than are left");
  EXPECT_DEATH(
      {
        AreaAverager averager(picture.size(), {4, 4});
        averager.add_rows(picture.data(), 6, 10);
        averager.finish();
        averager.add_rows(picture.data(), 1, 10);
      },
      "after its result was taken");
}

// Sizes the program refuses are errors a picture can cause.
TEST(AreaAverager, RefusedSizesAreErrors) {
  EXPECT_THROW(AreaAverager({0, 5}, {320, 480}), Error);
  EXPECT_THROW(AreaAverager({5, 5}, {0, 480}), Error);
}

}  // namespace
}  // namespace tessary::pipeline
