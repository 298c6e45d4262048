#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <span>
#include <utility>
#include <vector>

#include "pipeline/fixtures.h"
#include "pipeline/photo_wall.h"
#include "pipeline/text.h"
#include "support/set_pieces.h"

namespace tessary::pipeline {
namespace {

using test::pattern_image;
using test::solid_image;

constexpr wchar_t kBrand[] = L"汐镶格";
constexpr wchar_t kHost[] = L"www.tessary.example";

bool inside(Rect r, std::int32_t x, std::int32_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

TEST(Geometry, TileRectangles) {
  const Rect expected[kTileCount] = {{0, 0, 80, 80},    {80, 0, 160, 80},    {160, 0, 240, 80},    {240, 0, 320, 80},
                                     {0, 80, 80, 160},  {80, 80, 160, 160},  {160, 80, 240, 160},  {240, 80, 320, 160}};
  for (int k = 1; k <= kTileCount; ++k) EXPECT_EQ(tile_rect(k), expected[k - 1]) << "tile " << k;
}

// Every pixel of the strip lies in exactly one tile, and every pixel of the tall picture in exactly one of the
// top piece and the bottom strip.
TEST(Geometry, PiecesCoverTheirSurfacesExactlyOnce) {
  std::vector<int> strip(static_cast<size_t>(kStripSize.width * kStripSize.height), 0);
  for (int k = 1; k <= kTileCount; ++k) {
    const Rect r = tile_rect(k);
    ASSERT_EQ(r.width(), kTileSize.width);
    ASSERT_EQ(r.height(), kTileSize.height);
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) ++strip[static_cast<size_t>(y * kStripSize.width + x)];
  }
  for (int count : strip) ASSERT_EQ(count, 1);

  std::vector<int> tall(static_cast<size_t>(kTallSize.width * kTallSize.height), 0);
  for (Rect r : {kTopPiece, kBottomStrip})
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) ++tall[static_cast<size_t>(y * kTallSize.width + x)];
  for (int count : tall) ASSERT_EQ(count, 1);

  // The watermark starts inside tile 8, and the badges sit inside the top piece.
  EXPECT_TRUE(inside(tile_rect(8), kWatermarkLine1.x, kWatermarkLine1.y));
  EXPECT_TRUE(inside(tile_rect(8), kWatermarkLine2.x, kWatermarkLine2.y));
  for (Rect badge : {kCertifiedBadgeRect, kBrandBadgeRect})
    EXPECT_TRUE(badge.left >= 0 && badge.top >= 0 && badge.right <= kTopSize.width && badge.bottom <= kTopSize.height);
}

TEST(Geometry, SourceSize) {
  EXPECT_TRUE(is_source_size(Image(320, 480)));
  for (Size other : {Size{640, 960}, Size{480, 320}, Size{320, 500}, Size{88, 49}})
    EXPECT_FALSE(is_source_size(Image(other.width, other.height))) << other.width << "x" << other.height;
  EXPECT_FALSE(is_source_size(Image()));
}

// The boxes of the main window, as the steps fill them.
struct Boxes {
  Image tall, top, strip;
  std::array<Image, kTileCount> tiles;
};

// The designed wall's steps one at a time, as the window's boxes hold them.
void run_pipeline(const Image& source, const Image& logo, bool badges, Boxes& boxes) {
  const Layout& wall = kDesignedWall;
  compose(wall, source, logo, boxes.tall);
  Image* const sheets[] = {&boxes.top, &boxes.strip};
  split_sheets(wall, boxes.tall, sheets);
  if (badges) stamp_badges(wall, boxes.top, Badges{pattern_image(71, 23, 0x55), pattern_image(80, 20, 0xAA)});
  write_watermark(wall, boxes.strip, kBrand, kHost);
  for (int k = 1; k <= kTileCount; ++k) cut_piece(wall, k, boxes.strip, boxes.tiles[static_cast<size_t>(k - 1)]);
}

struct LogoCase {
  const char* name;
  Size logo;
};

class WholePipeline : public testing::TestWithParam<std::tuple<LogoCase, bool>> {};

// A 320x480 picture comes through unchanged: header strip from the logo, the picture's rows 0-319 in the top
// piece (badges exactly in their rectangles when stamped), rows 320-479 in the tiles, and the red watermark
// only in tile 8's lower right.
TEST_P(WholePipeline, PicturePassesThroughUnchanged) {
  const auto [logo_case, badges] = GetParam();
  const Image source = pattern_image(320, 480);
  const Image logo = pattern_image(logo_case.logo.width, logo_case.logo.height, 0x33);
  const Image certified = pattern_image(71, 23, 0x55), brand = pattern_image(80, 20, 0xAA);
  Boxes boxes;
  run_pipeline(source, logo, badges, boxes);

  ASSERT_EQ(boxes.tall.size(), kTallSize);
  ASSERT_EQ(boxes.top.size(), kTopSize);
  ASSERT_EQ(boxes.strip.size(), kStripSize);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 320; ++x)
      ASSERT_EQ(boxes.top.at(x, y), logo.at(x % logo.width(), y % logo.height())) << "header " << x << "," << y;
  for (int y = 80; y < 400; ++y) {
    for (int x = 0; x < 320; ++x) {
      Pixel expected = source.at(x, y - 80);
      if (badges && inside(kCertifiedBadgeRect, x, y))
        expected = certified.at(x - kCertifiedBadgeRect.left, y - kCertifiedBadgeRect.top);
      else if (badges && inside(kBrandBadgeRect, x, y))
        expected = brand.at(x - kBrandBadgeRect.left, y - kBrandBadgeRect.top);
      ASSERT_EQ(boxes.top.at(x, y), expected) << "top " << x << "," << y;
    }
  }

  int red_line1 = 0, red_line2 = 0;
  for (int k = 1; k <= kTileCount; ++k) {
    const Image& tile = boxes.tiles[static_cast<size_t>(k - 1)];
    ASSERT_EQ(tile.size(), kTileSize) << "tile " << k;
    const Rect r = tile_rect(k);
    for (int y = 0; y < 80; ++y) {
      for (int x = 0; x < 80; ++x) {
        const Pixel original = source.at(r.left + x, 320 + r.top + y);
        const Pixel actual = tile.at(x, y);
        if (actual == original) continue;
        // Only glyphs differ, only in tile 8, right of and below where the lines start, and pure red.
        ASSERT_EQ(k, 8) << "tile " << k << " changed at " << x << "," << y;
        ASSERT_EQ(actual, rgb(255, 0, 0)) << "tile 8 at " << x << "," << y;
        ASSERT_GE(r.left + x, kWatermarkLine2.x);
        ASSERT_GE(r.top + y, kWatermarkLine1.y);
        if (r.top + y < kWatermarkLine2.y) {
          ASSERT_GE(r.left + x, kWatermarkLine1.x);
          ++red_line1;
        } else {
          ++red_line2;
        }
      }
    }
  }
  EXPECT_GT(red_line1, 10) << "line 1 (the brand name) drawn";
  EXPECT_GT(red_line2, 10) << "line 2 (the host) drawn";
}

INSTANTIATE_TEST_SUITE_P(, WholePipeline,
                         testing::Combine(testing::Values(LogoCase{"logo320x80", {320, 80}},
                                                          LogoCase{"logo32x16", {32, 16}},
                                                          LogoCase{"logo400x100", {400, 100}}),
                                          testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_badges" : "_no_badges");
                         });

// Boxes kept from an earlier run are overwritten completely: a second run gives exactly what a first run into
// empty boxes gives, and badges of the earlier run do not stay when the option is now off.
TEST(PhotoWall, RunsAgainIntoKeptBoxesWithTheSameResult) {
  const Image source = pattern_image(320, 480), logo = pattern_image(32, 16, 1);
  Boxes fresh;
  run_pipeline(source, logo, false, fresh);

  Boxes kept;
  run_pipeline(pattern_image(320, 480, 0x77), pattern_image(50, 50, 2), true, kept);
  run_pipeline(source, logo, false, kept);
  EXPECT_EQ(kept.tall, fresh.tall);
  EXPECT_EQ(kept.top, fresh.top);
  EXPECT_EQ(kept.strip, fresh.strip);
  for (int k = 0; k < kTileCount; ++k) EXPECT_EQ(kept.tiles[static_cast<size_t>(k)], fresh.tiles[static_cast<size_t>(k)]) << "tile " << k + 1;
}

TEST(PhotoWall, EmptyBoxesGetWhiteSurfacesOfTheirSize) {
  Image tile;
  ensure_size(tile, kTileSize);
  EXPECT_EQ(tile, solid_image(80, 80, kWhite));
  Image wrong = solid_image(3, 3, 0);
  ensure_size(wrong, kTileSize);
  EXPECT_EQ(wrong, solid_image(80, 80, kWhite));
  Image kept = solid_image(80, 80, 0x123456);
  ensure_size(kept, kTileSize);
  EXPECT_EQ(kept, solid_image(80, 80, 0x123456));
}

// Text past the surface's edge is cut off; nothing wraps to the left or top and the rest stays as it was.
TEST(Watermark, ClippedAtTheEdgeAndTheSameEveryRun) {
  const Image background = pattern_image(320, 160);
  Image first = background, second = background;
  const TextLine line{{300, 150}, L"www.tessary.example"};
  draw_text(first, std::span(&line, 1), rgb(255, 0, 0));
  draw_text(second, std::span(&line, 1), rgb(255, 0, 0));
  EXPECT_EQ(first, second);
  int changed = 0;
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 320; ++x) {
      if (first.at(x, y) == background.at(x, y)) continue;
      ++changed;
      ASSERT_GE(x, 300);
      ASSERT_GE(y, 150);
      ASSERT_EQ(first.at(x, y), rgb(255, 0, 0));
    }
  EXPECT_GT(changed, 0);
}

// The set made without boxes (make_set_on_sheets) holds the pieces the steps give one by one, each piece cut from
// its sheet, also where the source is given up as the set's sheet (the nine-grid takes it without composing a
// copy): the badges and the watermark land the same either way.
TEST(MakeSet, GivenUpSourceMakesTheSamePieces) {
  struct Case {
    const char* name;
    Layout layout;
  };
  const Case cases[] = {{"wall_x1", wall_layout(1)}, {"wall_x2", wall_layout(2)}, {"nine_x1", nine_layout(1)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Layout& l = c.layout;
    const Image source = pattern_image(l.source.width, l.source.height, 5);
    const Image logo = pattern_image(7 * l.scale, 3 * l.scale, 9);
    // The nine-grid has no badges.
    const Image certified = l.has_badges ? solid_image(l.certified_badge.width(), l.certified_badge.height(), rgb(1, 2, 3)) : Image();
    const Image brand = l.has_badges ? solid_image(l.brand_badge.width(), l.brand_badge.height(), rgb(4, 5, 6)) : Image();
    const Badges badges{certified, brand};
    const Badges* stamped = l.has_badges ? &badges : nullptr;
    // The steps one by one, as the Process command runs them.
    Image composed;
    compose(l, source, logo, composed);
    std::array<Image, kMaxSheets> sheets;
    std::array<Image*, kMaxSheets> sheet_pointers = {&sheets[0], &sheets[1]};
    split_and_stamp(l, composed, stamped, std::span<Image* const>(sheet_pointers.data(), static_cast<size_t>(l.sheet_count)));
    std::vector<Image> stepped(static_cast<size_t>(l.piece_count));
    for (int p = 0; p < l.piece_count; ++p)
      cut_piece(l, p, sheets[static_cast<size_t>(l.pieces[static_cast<size_t>(p)].sheet)], stepped[static_cast<size_t>(p)]);

    const std::vector<Image> taken = test::set_pieces(l, source, logo, stamped);
    ASSERT_EQ(taken.size(), stepped.size());
    for (size_t p = 0; p < stepped.size(); ++p) EXPECT_EQ(taken[p], stepped[p]) << "given-up source, piece " << p;
  }
}

// The wall with its top sheet cut 37 rows down, so the header's pattern does not start whole on the second sheet
// (its sheets cannot be composed apart), and tile 1 taken from that sheet's top, across the header.
Layout wall_cut_across_the_header() {
  Layout l = wall_layout(1);
  l.sheets = {Rect{0, 0, 320, 37}, Rect{0, 37, 320, 560}};
  l.pieces[0].from = Rect{0, 0, 320, 37};
  for (int t = 1; t <= kTileCount; ++t) {
    Rect& from = l.pieces[static_cast<size_t>(t)].from;
    from = {from.left, from.top + 363, from.right, from.bottom + 363};
  }
  l.pieces[1].from = Rect{0, 0, 80, 80};  // the header's rows 37 to 79 and the picture's first rows
  l.watermark_line1.y += 363;
  l.watermark_line2.y += 363;
  return l;
}

// The pieces read in place from make_set_on_sheets's sheets are the Process command's steps' pieces (a top piece
// sharing its sheet's surface, as the top box does), pixel for pixel: sheets
// composed apart (the header's pattern of any size, anchored at the composed picture's origin) or through the
// composed picture when the pattern would not start whole on a sheet, the nine-grid's sheet the source itself;
// the source's surface comes back for the next picture, and the next set drawn over the last one's sheets is
// whole (nothing of the last picture left).
TEST(MakeSet, PiecesOnTheSheetsAreTheCutPieces) {
  struct Case {
    const char* name;
    Layout layout;
    Size logo;
  };
  const Case cases[] = {{"wall_x1", wall_layout(1), {32, 16}},
                        {"wall_x1_odd_logo", wall_layout(1), {7, 3}},
                        {"wall_x1_logo_larger_than_the_strip", wall_layout(1), {400, 100}},
                        {"wall_x3", wall_layout(3), {96, 48}},
                        {"wall_cut_across_the_header", wall_cut_across_the_header(), {7, 3}},
                        {"nine_x1", nine_layout(1), {32, 16}},
                        {"nine_x2", nine_layout(2), {32, 16}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Layout& l = c.layout;
    const Image source = pattern_image(l.source.width, l.source.height, 11);
    const Image logo = pattern_image(c.logo.width, c.logo.height, 4);
    const Image certified = l.has_badges ? solid_image(l.certified_badge.width(), l.certified_badge.height(), rgb(1, 2, 3)) : Image();
    const Image brand = l.has_badges ? solid_image(l.brand_badge.width(), l.brand_badge.height(), rgb(4, 5, 6)) : Image();
    const Badges badges{certified, brand};
    const Badges* stamped = l.has_badges ? &badges : nullptr;
    const auto expect_cut_pieces = [&](const SetOnSheets& set, const Image& from) {
      const std::vector<Image> cut = test::stepped_pieces(l, from, logo, stamped);
      const std::vector<PixelView> views = set.pieces();
      ASSERT_EQ(views.size(), cut.size());
      for (size_t p = 0; p < views.size(); ++p) {
        const Image& want = cut[p];
        ASSERT_EQ(views[p].size, want.size()) << "piece " << p;
        for (std::int32_t y = 0; y < want.height(); ++y)
          ASSERT_TRUE(std::equal(want.row(y), want.row(y) + want.width(), views[p].row(y))) << "piece " << p << " row " << y;
      }
    };
    Image given = source;
    SetOnSheets on_sheets = make_set_on_sheets(l, std::move(given), logo, stamped);
    expect_cut_pieces(on_sheets, source);
    const Image returned = std::move(on_sheets).give_back_source();
    EXPECT_EQ(returned.size(), l.source);
    // The next picture's set drawn over the last one's sheets.
    const Image next = pattern_image(l.source.width, l.source.height, 200);
    Image next_given = next;
    const SetOnSheets over_spare = make_set_on_sheets(l, std::move(next_given), logo, stamped, std::move(on_sheets));
    expect_cut_pieces(over_spare, next);
  }
}

}  // namespace
}  // namespace tessary::pipeline
