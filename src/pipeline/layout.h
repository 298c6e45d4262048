// A layout: everything the road of one picture needs to know about the set it makes, as one value. The source
// size the picture is averaged to, how it is composed (placed, topped by a header strip), the sheets the composed
// picture is first cut into and what is drawn on them (badges, watermark), each piece's rectangle and file name,
// the frame's proportion and where the preview puts each piece.
//
// Callers ask the layout what they need (its pieces and their file names, whether it has a header strip and
// badges, where the preview puts each piece, its name, its files' format, its set's description) and never which
// layout it is.
//
// Two layouts, each at three definitions (清晰度): scale k multiplies every size, rectangle and point by k.
//  - the photo wall (照片墙): a 320k x 480k picture below a 320k x 80k header strip, cut into the 320k x 400k top
//    piece and a 320k x 160k strip, the strip into eight 80k x 80k tiles; badges on the top piece, the
//    watermark in the strip's lower right corner (tile 8). At scale 1 it is wall_geometry.h's table: kDesignedWall.
//  - the nine-grid (朋友圈九宫格): the picture's largest centred square averaged to 3t x 3t and cut into nine
//    t x t tiles, t = 360k; no header, no badges, the watermark in tile 9 at the offsets it has in the wall's
//    tile 8.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "pixels/frame.h"
#include "pixels/image.h"
#include "base/message.h"
#include "pipeline/wall_geometry.h"

namespace tessary::pipeline {

enum class LayoutKind { Wall, Nine };

// What the files of a set hold: Windows bitmaps by default, or real JPEG files (encode_jpeg: baseline JFIF,
// quality 95, 4:4:4).
enum class OutputFormat { Bitmap, Jpeg };

struct Layout;

// A set's description after its folder, in the batch report's line and the window's status line: its files when
// they are JPEG files by choice (the words `jpeg_files` gives: "JPEG 文件", the window's "标准 JPEG 文件"), its
// layout, definition and size when the layout says them; nothing for the designed wall's bitmaps.
using SetDescriber = std::optional<Message> (*)(const Layout& layout, OutputFormat format, Msg jpeg_files);

// Definitions: 1 标准 (the designed sizes, by default), 2 高清, 3 超清.
inline constexpr int kMinScale = 1;
inline constexpr int kMaxScale = 3;

// The most pieces a layout has, and the most sheets.
inline constexpr int kMaxPieces = 9;
inline constexpr int kMaxSheets = 2;

// The proportion of the frame the picture's region is taken with: 2:3 (largest_frame) or square
// (largest_square).
using tessary::FrameShape;

struct LayoutPiece {
  int sheet = 0;                   // the sheet it is cut from
  Rect from{};                     // on that sheet; the piece's size is this rectangle's
  const wchar_t* file_name = L"";  // in the set's folder
};

struct Layout {
  LayoutKind kind = LayoutKind::Wall;  // the layout's name in code: a key for layout_for, never asked otherwise
  int scale = 1;
  Msg name = Msg::LayoutWall;                     // as the window lists it: 照片墙, 朋友圈九宫格
  const wchar_t* option_name = L"wall";           // the batch tool's --layout value: wall, nine
  Msg preview_caption = Msg::WallPreviewCaption;  // the preview window's caption
  FrameShape frame = FrameShape::Portrait;
  bool always_framed = false;  // the picture's region is always a frame of that shape, not only when asked for
  int posted_grid = 0;  // its pieces as posted: an n x n grid of square tiles (the nine-grid); 0: a cover and tiles
  std::optional<OutputFormat> format;  // the format its files always have; none: the one asked for
  SetDescriber describe = nullptr;

  Size source{};          // the picture, or its frame's region, area-averaged to exactly this
  Size composed{};        // the picture with its header strip: the tall picture, or the square
  Rect place_picture{};   // where the source goes on the composed picture
  Rect header{};          // the header strip on the composed picture, filled with the logo pattern; empty: none

  int sheet_count = 0;
  std::array<Rect, kMaxSheets> sheets{};  // rectangles of the composed picture, covering it exactly

  bool has_badges = false;
  int badge_sheet = 0;
  Rect certified_badge{};  // on the badge sheet; the badge pictures of this scale are this size
  Rect brand_badge{};

  int watermark_sheet = 0;
  Point watermark_line1{};  // on the watermark sheet: the brand name
  Point watermark_line2{};  // the web host
  std::int32_t font_height = 0;  // pixels: 11 at scale 1

  int piece_count = 0;
  std::array<LayoutPiece, kMaxPieces> pieces{};  // in the order they are saved

  Size preview{};                              // the phone page's picture
  std::array<Point, kMaxPieces> preview_at{};  // where each piece stands on it, at its own size

  std::span<const LayoutPiece> piece_list() const { return {pieces.data(), static_cast<size_t>(piece_count)}; }
  Size sheet_size(int s) const { return {sheets[static_cast<size_t>(s)].width(), sheets[static_cast<size_t>(s)].height()}; }
  Size piece_size(int p) const {
    const Rect r = pieces[static_cast<size_t>(p)].from;
    return {r.width(), r.height()};
  }
  // Whether piece p is its sheet whole (the wall's top piece), so the sheet itself is the piece.
  bool piece_is_sheet(int p) const {
    const LayoutPiece& piece = pieces[static_cast<size_t>(p)];
    return piece.from == whole(sheet_size(piece.sheet));
  }
  // Whether the layout has a header strip (the wall); the nine-grid has none, and needs no logo.bmp.
  constexpr bool has_header() const { return header.width() > 0 && header.height() > 0; }
};

// A definition as the user is told it: "x1", "x2", "x3"; in Chinese 标准, 高清, 超清.
inline Message definition_name(int scale) {
  if (scale == 3) return Message(Msg::ScaleX3);
  if (scale == 2) return Message(Msg::ScaleX2);
  return Message(Msg::ScaleX1);
}

namespace layout_detail {

constexpr Rect times(Rect r, int k) { return {r.left * k, r.top * k, r.right * k, r.bottom * k}; }
constexpr Point times(Point p, int k) { return {p.x * k, p.y * k}; }
constexpr Size times(Size s, int k) { return {s.width * k, s.height * k}; }

inline constexpr std::array<const wchar_t*, kTileCount> kWallTileNames = {
    L"bottom1.jpg", L"bottom2.jpg", L"bottom3.jpg", L"bottom4.jpg",
    L"bottom5.jpg", L"bottom6.jpg", L"bottom7.jpg", L"bottom8.jpg"};
inline constexpr std::array<const wchar_t*, 9> kNineTileNames = {L"1.jpg", L"2.jpg", L"3.jpg", L"4.jpg", L"5.jpg",
                                                                 L"6.jpg", L"7.jpg", L"8.jpg", L"9.jpg"};

// The wall's preview at scale 1, as the phone page lays it out: the top piece and the tiles on one left edge, the
// tiles 2 pixels apart and the first row 2 pixels under the top piece; the whole 326 x 564 wall centred in the
// preview window's 336 x 579.
inline constexpr Size kWallPreviewSize{336, 579};
inline constexpr Point kWallPreviewTopAt{5, 7};
inline constexpr std::array<std::int32_t, 4> kWallPreviewTileLefts{5, 87, 169, 251};
inline constexpr std::array<std::int32_t, 2> kWallPreviewTileTops{409, 491};

// The nine-grid's preview at scale 1: three rows of three tiles, 4 pixels apart, with an 8-pixel margin.
inline constexpr std::int32_t kNinePreviewMargin = 8;
inline constexpr std::int32_t kNinePreviewGap = 4;

inline constexpr std::int32_t kNineTileSide = 360;  // at scale 1
inline constexpr std::int32_t kFontHeight = 11;      // the watermark's, at scale 1

// The wall's set: its files when they are JPEG files, the definition and the top piece's size past the designed
// one: " (JPEG files)", " (x2, 640x800)", " (JPEG files, x3, 960x1200)"; nothing for the designed bitmaps.
inline std::optional<Message> describe_wall(const Layout& layout, OutputFormat format, Msg jpeg_files);
// The nine-grid's set, at every definition: " (nine-grid x3, 1080x1080 tiles)".
inline std::optional<Message> describe_nine(const Layout& layout, OutputFormat format, Msg jpeg_files);

}  // namespace layout_detail

// The photo wall at scale k (1 to 3).
constexpr Layout wall_layout(int k) {
  using namespace layout_detail;
  Layout l;
  l.kind = LayoutKind::Wall;
  l.scale = k;
  l.name = Msg::LayoutWall;
  l.option_name = L"wall";
  l.preview_caption = Msg::WallPreviewCaption;
  l.frame = FrameShape::Portrait;
  l.always_framed = false;
  l.format = std::nullopt;
  l.describe = describe_wall;
  l.source = times(kSourceSize, k);
  l.composed = times(kTallSize, k);
  l.place_picture = times(kPlacePicture, k);
  l.header = times(kHeaderStrip, k);
  l.sheet_count = 2;
  l.sheets = {times(kTopPiece, k), times(kBottomStrip, k)};
  l.has_badges = true;
  l.badge_sheet = 0;
  l.certified_badge = times(kCertifiedBadgeRect, k);
  l.brand_badge = times(kBrandBadgeRect, k);
  l.watermark_sheet = 1;
  l.watermark_line1 = times(kWatermarkLine1, k);
  l.watermark_line2 = times(kWatermarkLine2, k);
  l.font_height = kFontHeight * k;
  l.piece_count = 1 + kTileCount;
  l.pieces[0] = {0, whole(times(kTopSize, k)), L"top.jpg"};
  for (int t = 1; t <= kTileCount; ++t) l.pieces[static_cast<size_t>(t)] = {1, times(tile_rect(t), k), kWallTileNames[static_cast<size_t>(t - 1)]};
  l.preview = times(kWallPreviewSize, k);
  l.preview_at[0] = times(kWallPreviewTopAt, k);
  for (int t = 1; t <= kTileCount; ++t) {
    l.preview_at[static_cast<size_t>(t)] = times(Point{kWallPreviewTileLefts[static_cast<size_t>((t - 1) % 4)],
                                                       kWallPreviewTileTops[static_cast<size_t>((t - 1) / 4)]},
                                                 k);
  }
  return l;
}

// The nine-grid at scale k (1 to 3).
constexpr Layout nine_layout(int k) {
  using namespace layout_detail;
  const std::int32_t t = kNineTileSide * k;
  const Size square{3 * t, 3 * t};
  Layout l;
  l.kind = LayoutKind::Nine;
  l.scale = k;
  l.name = Msg::LayoutNine;
  l.option_name = L"nine";
  l.preview_caption = Msg::NinePreviewCaption;
  l.frame = FrameShape::Square;
  l.always_framed = true;
  l.posted_grid = 3;
  l.format = OutputFormat::Jpeg;
  l.describe = describe_nine;
  l.source = square;
  l.composed = square;
  l.place_picture = whole(square);
  l.header = {};
  l.sheet_count = 1;
  l.sheets = {whole(square), Rect{}};
  l.has_badges = false;
  // The wall's watermark lines at their offsets from tile 8's lower right corner, from tile 9's.
  const Rect wall_tile8 = tile_rect(kTileCount);
  l.watermark_sheet = 0;
  l.watermark_line1 = {square.width + k * (kWatermarkLine1.x - wall_tile8.right),
                       square.height + k * (kWatermarkLine1.y - wall_tile8.bottom)};
  l.watermark_line2 = {square.width + k * (kWatermarkLine2.x - wall_tile8.right),
                       square.height + k * (kWatermarkLine2.y - wall_tile8.bottom)};
  l.font_height = kFontHeight * k;
  l.piece_count = 9;
  const std::int32_t gap = kNinePreviewGap * k, margin = kNinePreviewMargin * k;
  for (int i = 0; i < 9; ++i) {
    const std::int32_t row = i / 3, column = i % 3;
    l.pieces[static_cast<size_t>(i)] = {0, {column * t, row * t, (column + 1) * t, (row + 1) * t},
                                        kNineTileNames[static_cast<size_t>(i)]};
    l.preview_at[static_cast<size_t>(i)] = {margin + column * (t + gap), margin + row * (t + gap)};
  }
  l.preview = {2 * margin + 3 * t + 2 * gap, 2 * margin + 3 * t + 2 * gap};
  return l;
}

// The layout of that kind at scale k; std::nullopt for a scale outside 1 to 3.
constexpr std::optional<Layout> layout_for(LayoutKind kind, int k) {
  if (k < kMinScale || k > kMaxScale) return std::nullopt;
  return kind == LayoutKind::Nine ? nine_layout(k) : wall_layout(k);
}

// The photo wall at scale 1: the window's boxes, the preview window and the batch tool by default.
inline constexpr Layout kDesignedWall = wall_layout(1);


// The designed wall is the table of wall_geometry.h.
static_assert(kDesignedWall.source == kSourceSize && kDesignedWall.composed == kTallSize);
static_assert(kDesignedWall.place_picture == kPlacePicture && kDesignedWall.header == kHeaderStrip);
static_assert(kDesignedWall.sheets[0] == kTopPiece && kDesignedWall.sheets[1] == kBottomStrip);
static_assert(kDesignedWall.certified_badge == kCertifiedBadgeRect && kDesignedWall.brand_badge == kBrandBadgeRect);
static_assert(kDesignedWall.watermark_line1 == kWatermarkLine1 && kDesignedWall.watermark_line2 == kWatermarkLine2);
static_assert(kDesignedWall.pieces[8].from == tile_rect(8) && kDesignedWall.preview == layout_detail::kWallPreviewSize);
static_assert(nine_layout(1).watermark_line1 == Point{1080 - 57, 1080 - 28});

// The set's description (Layout::describe); `format` is the one its files are saved in.
inline std::optional<Message> set_description(const Layout& layout, OutputFormat format,
                                              Msg jpeg_files = Msg::JpegFiles) {
  return layout.describe(layout, format, jpeg_files);
}

namespace layout_detail {

inline std::optional<Message> describe_wall(const Layout& layout, OutputFormat format, Msg jpeg_files) {
  const bool jpeg = format == OutputFormat::Jpeg;
  if (layout.scale == kMinScale) {
    if (!jpeg) return std::nullopt;
    return Message(Msg::SetDescribedFiles, Message::without_parts(jpeg_files));
  }
  const Size top = layout.piece_size(0);
  if (jpeg) {
    return Message(Msg::SetDescribedFilesScaled, Message::without_parts(jpeg_files), definition_name(layout.scale),
                   top.width, top.height);
  }
  return Message(Msg::SetDescribedScaled, definition_name(layout.scale), top.width, top.height);
}

inline std::optional<Message> describe_nine(const Layout& layout, OutputFormat, Msg) {
  const Size tile = layout.piece_size(0);
  return Message(Msg::SetDescribedNine, definition_name(layout.scale), tile.width, tile.height);
}

}  // namespace layout_detail

// Every layout, in the order the window lists them (its drop-down's items).
inline constexpr std::array<LayoutKind, 2> kLayoutKinds = {LayoutKind::Wall, LayoutKind::Nine};

// The layout the batch tool's --layout value names (Layout::option_name, exactly); std::nullopt for none.
inline std::optional<LayoutKind> layout_named(std::wstring_view option_name) {
  for (const LayoutKind kind : kLayoutKinds) {
    if (option_name == layout_for(kind, kMinScale)->option_name) return kind;
  }
  return std::nullopt;
}

}  // namespace tessary::pipeline
