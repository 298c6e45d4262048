// The layouts at every scale, on pixels: the photo areas against an area average worked out here on its own, the
// header pattern, the badges, the watermark's exact pixels, the nine-grid's tiles joining into the square.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pixels/frame.h"
#include "pixels/normalise.h"
#include "pipeline/bmp.h"
#include "pipeline/fixtures.h"
#include "pipeline/jpeg_encode.h"
#include "pipeline/output_set.h"
#include "pipeline/layout.h"
#include "pipeline/photo_wall.h"
#include "pipeline/preview.h"
#include "pipeline/text.h"
#include "product/brand.h"
#include "support/set_pieces.h"
#include "support/temp_folder.h"

namespace tessary::pipeline {
namespace {

using test::pattern_image;
using test::solid_image;

bool inside(Rect r, std::int32_t x, std::int32_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// The region of picture averaged to target, straight from the definition: destination pixel (x, y) covers the
// source area [x*w/W, (x+1)*w/W) x [y*h/H, (y+1)*h/H); in units of 1/W by 1/H of a source pixel every weight is an
// integer, the weights of one destination pixel add up to w*h, and the mean is rounded to nearest, halves up.
Image reference_average(const Image& picture, Rect region, Size target) {
  const std::int64_t w = region.width(), h = region.height(), W = target.width, H = target.height;
  Image out(target.width, target.height);
  for (std::int64_t y = 0; y < H; ++y) {
    for (std::int64_t x = 0; x < W; ++x) {
      std::int64_t sum[3] = {0, 0, 0};
      const std::int64_t x0 = x * w, x1 = (x + 1) * w, y0 = y * h, y1 = (y + 1) * h;  // in 1/W and 1/H units
      for (std::int64_t sy = y0 / H; sy * H < y1; ++sy) {
        const std::int64_t wy = std::min(y1, (sy + 1) * H) - std::max(y0, sy * H);
        for (std::int64_t sx = x0 / W; sx * W < x1; ++sx) {
          const std::int64_t wx = std::min(x1, (sx + 1) * W) - std::max(x0, sx * W);
          const Pixel p = picture.at(static_cast<std::int32_t>(region.left + sx), static_cast<std::int32_t>(region.top + sy));
          sum[0] += wx * wy * red(p);
          sum[1] += wx * wy * green(p);
          sum[2] += wx * wy * blue(p);
        }
      }
      const std::int64_t total = w * h;
      const auto mean = [&](std::int64_t s) { return static_cast<unsigned>((2 * s + total) / (2 * total)); };
      out.at(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)) = rgb(mean(sum[0]), mean(sum[1]), mean(sum[2]));
    }
  }
  return out;
}

// What each layout is, worked out by hand: sizes, where the watermark's lines start on the watermark sheet and
// how high its font is.
struct LayoutCase {
  const char* name;
  LayoutKind kind;
  int scale;
  Size source;
  Size first_piece, last_piece;
  Point line1, line2;  // on the watermark sheet
  std::int32_t font_height;
  Size picture;        // the patterned picture the set is made from
  bool header_and_badges;  // a header strip of 80 rows at scale 1 over the picture, and the two badges
};

const LayoutCase kLayouts[] = {
    {"wall_x1", LayoutKind::Wall, 1, {320, 480}, {320, 400}, {80, 80}, {263, 132}, {246, 144}, 11, {1000, 1300}, true},
    {"wall_x2", LayoutKind::Wall, 2, {640, 960}, {640, 800}, {160, 160}, {526, 264}, {492, 288}, 22, {1000, 1300}, true},
    {"wall_x3", LayoutKind::Wall, 3, {960, 1440}, {960, 1200}, {240, 240}, {789, 396}, {738, 432}, 33, {1000, 1300}, true},
    {"nine_x1", LayoutKind::Nine, 1, {1080, 1080}, {360, 360}, {360, 360}, {1023, 1052}, {1006, 1064}, 11, {1300, 1000}, false},
    {"nine_x2", LayoutKind::Nine, 2, {2160, 2160}, {720, 720}, {720, 720}, {2046, 2104}, {2012, 2128}, 22, {900, 1250}, false},
    {"nine_x3", LayoutKind::Nine, 3, {3240, 3240}, {1080, 1080}, {1080, 1080}, {3069, 3156}, {3018, 3192}, 33, {2000, 1300}, false},
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class Layouts : public testing::TestWithParam<LayoutCase> {
 protected:
  Layout layout() const { return *layout_for(GetParam().kind, GetParam().scale); }
};

std::string case_name(const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; }

TEST_P(Layouts, SizesAndPiecesCoverTheirSheetsExactlyOnce) {
  const LayoutCase& c = GetParam();
  const Layout l = layout();
  EXPECT_EQ(l.source, c.source);
  EXPECT_EQ(l.piece_size(0), c.first_piece);
  EXPECT_EQ(l.piece_size(l.piece_count - 1), c.last_piece);
  EXPECT_EQ(l.watermark_line1, c.line1);
  EXPECT_EQ(l.watermark_line2, c.line2);
  EXPECT_EQ(l.font_height, c.font_height);
  EXPECT_EQ(l.piece_count, 9);

  // The sheets cover the composed picture once, and the pieces cover each sheet once.
  std::vector<int> composed(static_cast<size_t>(l.composed.width) * l.composed.height, 0);
  for (int s = 0; s < l.sheet_count; ++s) {
    const Rect r = l.sheets[static_cast<size_t>(s)];
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) ++composed[static_cast<size_t>(y) * l.composed.width + x];
    std::vector<int> sheet(static_cast<size_t>(r.width()) * r.height(), 0);
    for (const LayoutPiece& piece : l.piece_list()) {
      if (piece.sheet != s) continue;
      for (int y = piece.from.top; y < piece.from.bottom; ++y)
        for (int x = piece.from.left; x < piece.from.right; ++x) ++sheet[static_cast<size_t>(y) * r.width() + x];
    }
    for (int count : sheet) ASSERT_EQ(count, 1) << "sheet " << s;
  }
  for (int count : composed) ASSERT_EQ(count, 1);
  // The header and the picture fill the composed picture between them.
  EXPECT_EQ(l.header.height() + l.place_picture.height(), l.composed.height);
  // Both lines start inside the last piece.
  const LayoutPiece& last = l.pieces[static_cast<size_t>(l.piece_count - 1)];
  EXPECT_EQ(last.sheet, l.watermark_sheet);
  EXPECT_TRUE(inside(last.from, c.line1.x, c.line1.y) && inside(last.from, c.line2.x, c.line2.y));
}

// A set made from a patterned picture, every pixel of every piece checked: the picture's area is exactly the
// reference average (the whole picture squashed for the wall, its largest centred square for the nine-grid),
// the header strip is logo.bmp enlarged to the scale and repeated, the badges sit at their points times the
// scale, and only the watermark's pixels differ, pure red, in the last piece.
TEST_P(Layouts, EveryPixelOfTheSet) {
  const LayoutCase& c = GetParam();
  const Layout l = layout();
  const Image picture = pattern_image(c.picture.width, c.picture.height, 5);
  const Rect region = l.frame == FrameShape::Square ? largest_square(c.picture) : whole(c.picture);
  const Image reference = reference_average(picture, region, l.source);
  const Image source = normalise_region(picture, region, l.source);
  const Image logo = pattern_image(27, 13, 0x21);  // does not divide the strip: the pattern shows its seams
  const Image certified = pattern_image(71 * c.scale, 23 * c.scale, 0x55);
  const Image brand = pattern_image(80 * c.scale, 20 * c.scale, 0xAA);
  const Badges badges{certified, brand};
  const std::vector<Image> set = test::set_pieces(l, source, enlarged(logo, c.scale), &badges);
  ASSERT_EQ(set.size(), 9u);

  const int k = c.scale;
  const Rect certified_at{150 * k, 340 * k, 221 * k, 363 * k}, brand_at{224 * k, 342 * k, 304 * k, 362 * k};
  const std::int32_t header_height = c.header_and_badges ? 80 * k : 0;
  int red_pixels = 0;
  for (int p = 0; p < l.piece_count; ++p) {
    const LayoutPiece& piece = l.pieces[static_cast<size_t>(p)];
    const Rect sheet = l.sheets[static_cast<size_t>(piece.sheet)];
    const Image& made = set[static_cast<size_t>(p)];
    ASSERT_EQ(made.size(), l.piece_size(p)) << "piece " << p;
    for (std::int32_t y = 0; y < made.height(); ++y) {
      for (std::int32_t x = 0; x < made.width(); ++x) {
        const std::int32_t cx = sheet.left + piece.from.left + x, cy = sheet.top + piece.from.top + y;
        Pixel expected;
        if (cy < header_height) {
          expected = logo.at((cx % (logo.width() * k)) / k, (cy % (logo.height() * k)) / k);
        } else {
          expected = reference.at(cx, cy - header_height);
        }
        if (c.header_and_badges && inside(certified_at, cx, cy)) {
          expected = certified.at(cx - certified_at.left, cy - certified_at.top);
        } else if (c.header_and_badges && inside(brand_at, cx, cy)) {
          expected = brand.at(cx - brand_at.left, cy - brand_at.top);
        }
        const Pixel actual = made.at(x, y);
        if (actual == expected) continue;
        ASSERT_EQ(p, l.piece_count - 1) << "piece " << p << " differs at " << x << "," << y;
        ASSERT_EQ(actual, rgb(255, 0, 0)) << "last piece at " << x << "," << y;
        ++red_pixels;
      }
    }
  }
  EXPECT_GT(red_pixels, 20 * k * k) << "the watermark is drawn";
}

// The watermark's exact pixels: its two lines drawn alone onto white at their points on the watermark sheet, in
// the font of the scale, are the set's red pixels in the last piece, pixel for pixel, on a picture of one
// colour.
TEST_P(Layouts, WatermarkPixelForPixel) {
  const LayoutCase& c = GetParam();
  const Layout l = layout();
  const Pixel grey = rgb(40, 80, 120);
  const std::vector<Image> set =
      test::set_pieces(l, solid_image(l.source.width, l.source.height, grey), solid_image(4, 4, grey), nullptr);

  const LayoutPiece& last = l.pieces[static_cast<size_t>(l.piece_count - 1)];
  const Size sheet = l.sheet_size(last.sheet);
  Image alone = solid_image(sheet.width, sheet.height, kWhite);
  const TextLine lines[] = {{c.line1, brand::kChineseName}, {c.line2, brand::kWebHost}};
  draw_text(alone, lines, rgb(255, 0, 0), c.font_height);

  const Image& corner = set.back();
  int red_pixels = 0;
  for (std::int32_t y = 0; y < corner.height(); ++y) {
    for (std::int32_t x = 0; x < corner.width(); ++x) {
      const bool glyph = alone.at(last.from.left + x, last.from.top + y) == rgb(255, 0, 0);
      red_pixels += glyph;
      ASSERT_EQ(corner.at(x, y), glyph ? rgb(255, 0, 0) : grey) << "at " << x << "," << y;
    }
  }
  // Nothing of the lines falls outside the last piece.
  int red_anywhere = 0;
  for (std::int32_t y = 0; y < alone.height(); ++y)
    for (std::int32_t x = 0; x < alone.width(); ++x) red_anywhere += alone.at(x, y) == rgb(255, 0, 0);
  EXPECT_EQ(red_pixels, red_anywhere);
  EXPECT_GT(red_pixels, 20 * c.scale * c.scale);
}

// Both lines of the watermark whole inside the last piece, with the brand's own names: in the set, red in the
// last piece and none in its last two columns; drawn alone on a sheet that goes on past the piece's right and
// bottom edges, where a line too long would run on, every red pixel left of those two columns and above the
// piece's bottom.
TEST_P(Layouts, WatermarkWholeInsideTheLastPiece) {
  const LayoutCase& c = GetParam();
  const Layout l = layout();
  const Pixel grey = rgb(40, 80, 120);
  const std::vector<Image> set =
      test::set_pieces(l, solid_image(l.source.width, l.source.height, grey), solid_image(4, 4, grey), nullptr);
  const Image& corner = set.back();
  int red_in_piece = 0;
  for (std::int32_t y = 0; y < corner.height(); ++y) {
    for (std::int32_t x = 0; x < corner.width(); ++x) {
      if (corner.at(x, y) != rgb(255, 0, 0)) continue;
      ++red_in_piece;
      ASSERT_LT(x, corner.width() - 2) << "red in the last piece's last two columns, at " << x << "," << y;
    }
  }
  EXPECT_GT(red_in_piece, 20 * c.scale * c.scale);

  const LayoutPiece& last = l.pieces[static_cast<size_t>(l.piece_count - 1)];
  Image alone = solid_image(last.from.right + 40 * c.font_height, last.from.bottom + 2 * c.font_height, kWhite);
  const TextLine lines[] = {{c.line1, brand::kChineseName}, {c.line2, brand::kWebHost}};
  draw_text(alone, lines, rgb(255, 0, 0), c.font_height);
  int red_anywhere = 0;
  for (std::int32_t y = 0; y < alone.height(); ++y) {
    for (std::int32_t x = 0; x < alone.width(); ++x) {
      if (alone.at(x, y) != rgb(255, 0, 0)) continue;
      ++red_anywhere;
      ASSERT_LT(x, last.from.right - 2) << "the watermark runs to " << x << "," << y << " on its sheet";
      ASSERT_LT(y, last.from.bottom) << "the watermark runs to " << x << "," << y << " on its sheet";
    }
  }
  EXPECT_EQ(red_anywhere, red_in_piece);
}

INSTANTIATE_TEST_SUITE_P(, Layouts, testing::ValuesIn(kLayouts), case_name);

// The nine-grid's tiles put back side by side are the averaged square, without a seam or an overlap.
TEST(NineGrid, TilesJoinIntoTheSquare) {
  const Layout l = nine_layout(1);
  const Image picture = pattern_image(1500, 1100, 3);
  const Image source = normalise_region(picture, largest_square(picture.size()), l.source);
  const std::vector<Image> set = test::set_pieces(l, source, Image(), nullptr);
  Image joined(l.source.width, l.source.height);
  for (int p = 0; p < 9; ++p) {
    const Rect at{(p % 3) * 360, (p / 3) * 360, (p % 3) * 360 + 360, (p / 3) * 360 + 360};
    copy_rect(set[static_cast<size_t>(p)], whole(Size{360, 360}), joined, at);
  }
  // Tile 9 has the watermark: leave its corner out.
  for (std::int32_t y = 0; y < 1080; ++y)
    for (std::int32_t x = 0; x < 1080; ++x) {
      if (x >= 1000 && y >= 1040) continue;
      ASSERT_EQ(joined.at(x, y), source.at(x, y)) << x << "," << y;
    }
}

TEST(Frames, LargestCentredSquare) {
  struct Case {
    const char* name;
    Size picture;
    Rect square;
  };
  const Case cases[] = {
      {"wide", {6000, 4000}, {1000, 0, 5000, 4000}},
      {"tall", {400, 601}, {0, 100, 400, 500}},
      {"odd spare pixels", {11, 8}, {1, 0, 9, 8}},
      {"square", {50, 50}, {0, 0, 50, 50}},
      {"one row", {7, 1}, {3, 0, 4, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(largest_square(c.picture), c.square) << c.name;
}

// logo@2x.bmp and logo@3x.bmp are taken when they are there; otherwise logo.bmp with each pixel a k x k block.
TEST(HeaderPicture, OwnFileForTheScaleOrLogoEnlarged) {
  test::TempFolder folder;
  const Image logo = pattern_image(3, 2, 1), own = pattern_image(5, 4, 2);
  write_bmp_file(folder.path(L"logo.bmp"), logo);
  write_bmp_file(folder.path(L"logo@3x.bmp"), own);

  EXPECT_EQ(read_header_picture(folder.folder(), 1), logo);
  EXPECT_EQ(read_header_picture(folder.folder(), 3), own);
  const Image twice = read_header_picture(folder.folder(), 2);
  ASSERT_EQ(twice.size(), (Size{6, 4}));
  for (std::int32_t y = 0; y < 4; ++y)
    for (std::int32_t x = 0; x < 6; ++x) ASSERT_EQ(twice.at(x, y), logo.at(x / 2, y / 2)) << x << "," << y;
}

// The nine-grid's preview: three rows of three tiles, 4 pixels apart inside an 8-pixel margin, at their own
// size; the background between them.
TEST(Preview, NineGridAsAPhoneLaysItOut) {
  const Layout l = nine_layout(1);
  std::vector<Image> tiles;
  for (int p = 0; p < 9; ++p) tiles.push_back(solid_image(360, 360, rgb(10 * p, 0, 0)));
  std::vector<const Image*> pointers;
  for (const Image& tile : tiles) pointers.push_back(&tile);
  const Image preview = compose_preview(l, pointers);
  ASSERT_EQ(preview.size(), (Size{1104, 1104}));
  struct Spot {
    const char* name;
    Point at;
    Pixel colour;
  };
  const Spot spots[] = {
      {"margin", {7, 7}, kPreviewBackground},      {"tile 1 first", {8, 8}, rgb(0, 0, 0)},
      {"tile 1 last", {367, 367}, rgb(0, 0, 0)},   {"gap", {368, 8}, kPreviewBackground},
      {"tile 2 first", {372, 8}, rgb(10, 0, 0)},   {"tile 4 first", {8, 372}, rgb(30, 0, 0)},
      {"tile 9 last", {1095, 1095}, rgb(80, 0, 0)}, {"right margin", {1096, 1096}, kPreviewBackground},
  };
  for (const Spot& s : spots) EXPECT_EQ(preview.at(s.at.x, s.at.y), s.colour) << s.name;
}

}  // namespace
}  // namespace tessary::pipeline

namespace tessary::pipeline {
namespace {

std::vector<Image> nine_tiles(unsigned seed) {
  std::vector<Image> tiles;
  for (int p = 0; p < 9; ++p) tiles.push_back(pattern_image(36, 36, seed + static_cast<unsigned>(p)));
  return tiles;
}

std::vector<const Image*> pointers_to(const std::vector<Image>& pieces) {
  std::vector<const Image*> pointers;
  for (const Image& piece : pieces) pointers.push_back(&piece);
  return pointers;
}

int files_in(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((folder + L"\\*.*").c_str(), &found);
  int count = 0;
  if (search == INVALID_HANDLE_VALUE) return 0;
  do count += (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0; while (FindNextFileW(search, &found));
  FindClose(search);
  return count;
}

// The nine-grid's set is saved as safely as the wall's: a save stopped at any step leaves each of 1.jpg to 9.jpg
// the old set's or, once its journal is written (step 10), the new set's, and the next save finishes it.
TEST(NineGridSet, StoppedAtEveryStepAllOldOrAllNew) {
  const Layout l = nine_layout(1);
  const std::vector<Image> old_tiles = nine_tiles(1), new_tiles = nine_tiles(50);
  for (int steps = 0; steps < 20; ++steps) {  // a save takes 20 steps
    SCOPED_TRACE("stopped after " + std::to_string(steps) + " steps");
    test::TempFolder folder;
    const std::wstring set = folder.path(L"p.jpg");
    write_output_set(set, l, pointers_to(old_tiles), OutputFormat::Jpeg);
    stop_saving_for_tests(steps);
    EXPECT_THROW(write_output_set(set, l, pointers_to(new_tiles), OutputFormat::Jpeg), SaveStoppedForTests);
    stop_saving_for_tests(0);  // the next save ends the interrupted one, then stops
    EXPECT_THROW(write_output_set(set, l, pointers_to(old_tiles), OutputFormat::Jpeg), SaveStoppedForTests);
    stop_saving_for_tests(std::nullopt);
    const std::vector<Image>& expected = steps >= 10 ? new_tiles : old_tiles;
    for (int p = 0; p < 9; ++p) {
      const std::wstring name = l.pieces[static_cast<size_t>(p)].file_name;
      EXPECT_EQ(test::read_bytes(set + L"\\" + name), encode_jpeg(expected[static_cast<size_t>(p)])) << to_utf8(name);
    }
    EXPECT_EQ(files_in(set), 9) << "no journal or temporary file is left";
  }
}

// A wall's save stopped after its journal, then a nine-grid saved into the same folder: the wall's set is finished
// first (all new), and the nine-grid's files stand beside it.
TEST(NineGridSet, FinishesAnInterruptedWallFirst) {
  test::TempFolder folder;
  const std::wstring set = folder.path(L"p.jpg");
  const Image old_top = pattern_image(320, 400, 1), new_top = pattern_image(320, 400, 2);
  std::array<Image, kTileCount> old_wall, new_wall;
  std::array<const Image*, 1 + kTileCount> old_pointers{&old_top}, new_pointers{&new_top};
  for (int k = 0; k < kTileCount; ++k) {
    old_wall[static_cast<size_t>(k)] = pattern_image(80, 80, 10 + k);
    new_wall[static_cast<size_t>(k)] = pattern_image(80, 80, 30 + k);
    old_pointers[static_cast<size_t>(k + 1)] = &old_wall[static_cast<size_t>(k)];
    new_pointers[static_cast<size_t>(k + 1)] = &new_wall[static_cast<size_t>(k)];
  }
  write_output_set(set, kDesignedWall, old_pointers);
  stop_saving_for_tests(11);  // nine files, the journal, one move
  EXPECT_THROW(write_output_set(set, kDesignedWall, new_pointers), SaveStoppedForTests);
  stop_saving_for_tests(std::nullopt);

  const std::vector<Image> tiles = nine_tiles(7);
  write_output_set(set, nine_layout(1), pointers_to(tiles), format_for(nine_layout(1), OutputFormat::Bitmap));
  EXPECT_EQ(read_bmp_file(set + L"\\top.jpg"), new_top);
  for (int k = 1; k <= kTileCount; ++k)
    EXPECT_EQ(read_bmp_file(set + L"\\" + tile_file_name(k)), new_wall[static_cast<size_t>(k - 1)]) << k;
  EXPECT_EQ(test::read_bytes(set + L"\\9.jpg"), encode_jpeg(tiles[8]));
  EXPECT_EQ(files_in(set), 18);
}

}  // namespace
}  // namespace tessary::pipeline

namespace tessary::pipeline {
namespace {

// The set's one-line description, as the batch report (English and Chinese, "JPEG 文件") and the window's status
// line (Chinese, "标准 JPEG 文件") say it, for every layout, definition and format.
TEST(SetDescription, EveryLayoutDefinitionAndFormat) {
  struct Case {
    Layout layout;
    OutputFormat format;
    const wchar_t* english;  // nullptr: no description
    const wchar_t* chinese;
    const wchar_t* window;
  };
  using F = OutputFormat;
  const Case cases[] = {
      {wall_layout(1), F::Bitmap, nullptr, nullptr, nullptr},
      {wall_layout(1), F::Jpeg, L" (JPEG files)", L"（JPEG 文件）", L"（标准 JPEG 文件）"},
      {wall_layout(2), F::Bitmap, L" (x2, 640x800)", L"（高清 640x800）", L"（高清 640x800）"},
      {wall_layout(3), F::Jpeg, L" (JPEG files, x3, 960x1200)", L"（JPEG 文件，超清 960x1200）",
       L"（标准 JPEG 文件，超清 960x1200）"},
      {nine_layout(1), F::Jpeg, L" (nine-grid x1, 360x360 tiles)", L"（九宫格，标准 360x360）", L"（九宫格，标准 360x360）"},
      // The nine-grid's files are JPEG files whatever is asked; its description does not change with the format.
      {nine_layout(3), F::Bitmap, L" (nine-grid x3, 1080x1080 tiles)", L"（九宫格，超清 1080x1080）",
       L"（九宫格，超清 1080x1080）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.layout.scale << " " << (c.english ? to_utf8(c.english) : "-"));
    const std::optional<Message> batch = set_description(c.layout, c.format);
    const std::optional<Message> window = set_description(c.layout, c.format, Msg::StandardJpegFiles);
    ASSERT_EQ(batch.has_value(), c.english != nullptr);
    ASSERT_EQ(window.has_value(), c.english != nullptr);
    if (!batch) continue;
    EXPECT_EQ(batch->text(Language::English), c.english);
    EXPECT_EQ(batch->text(Language::Chinese), c.chinese);
    EXPECT_EQ(window->text(Language::Chinese), c.window);
  }
  EXPECT_EQ(format_for(nine_layout(2), F::Bitmap), F::Jpeg);
  EXPECT_EQ(format_for(wall_layout(2), F::Bitmap), F::Bitmap);
  EXPECT_EQ(format_for(wall_layout(1), F::Jpeg), F::Jpeg);
}

// The window's lists and the preview's caption, from the layouts themselves.
TEST(SetDescription, LayoutNamesAndPreviewCaptions) {
  ASSERT_EQ(kLayoutKinds.size(), 2u);
  const Layout first = *layout_for(kLayoutKinds[0], 1), second = *layout_for(kLayoutKinds[1], 1);
  EXPECT_EQ(Message::without_parts(first.name).text(Language::Chinese), L"照片墙");
  EXPECT_EQ(Message::without_parts(second.name).text(Language::Chinese), L"朋友圈九宫格");
  EXPECT_EQ(Message::without_parts(first.preview_caption).text(Language::Chinese), L"照片墙预览");
  EXPECT_EQ(Message::without_parts(second.preview_caption).text(Language::Chinese), L"九宫格预览");
}

}  // namespace
}  // namespace tessary::pipeline
