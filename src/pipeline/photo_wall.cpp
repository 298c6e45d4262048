/*
 * Turns a source picture and a header pattern into stamped sheets and pieces. The step chain runs
 * over surfaces the caller owns: compose_step fills the composed picture, split_step copies it
 * into sheets and stamps them, cut_step copies pieces out of the stamped sheets, so each step
 * needs the result of the one before. make_set_on_sheets instead picks one of four routes to the
 * sheets, skipping the composed picture where it can, and stamps them with the same stamp_sheets.
 * Surfaces of a matching size are reused, so drawing must cover or whiten what an earlier run
 * left.
 */
#include "pipeline/photo_wall.h"

#include <windows.h>

#include <algorithm>
#include <cassert>

#include "base/files.h"
#include "pipeline/bmp.h"
#include "pipeline/text.h"
#include "product/brand.h"

namespace tessary::pipeline {

bool is_source_size(const Image& picture) { return picture.size() == kSourceSize; }

// A kept surface still holds its old pixels, so a caller that does not draw over the whole of it
// lets them show through.
void ensure_size(Image& surface, Size size) {
  if (surface.empty() || surface.size() != size) surface = Image(size.width, size.height);
}

Image through_scratch_file(const std::wstring& program_folder, const Image& picture) {
  const std::wstring scratch = program_folder + kScratchFileName;
  // Not flushed, because the file only has to last until it is read back on the next line; the
  // folder must end in a backslash, as the name is appended directly.
  write_bmp_file(scratch, picture, Durability::NotFlushed);
  return read_bmp_file(scratch);
}

void remove_scratch_file(const std::wstring& program_folder) {
  const std::wstring scratch = program_folder + kScratchFileName;
  if (file_exists(scratch)) DeleteFileW(scratch.c_str());
}

std::wstring header_file_name(int scale) {
  if (scale <= 1) return kHeaderFileName;
  return L"logo@" + std::to_wstring(scale) + L"x.bmp";
}

Image read_header_picture(const std::wstring& program_folder, int scale) {
  if (scale > 1) {
    const std::wstring own = program_folder + header_file_name(scale);
    if (file_exists(own)) return read_bmp_file(own);
    // A 32x16 logo.bmp at scale 2 comes back as 64x32, so its pattern keeps its proportions in the
    // larger header.
    return enlarged(read_bmp_file(program_folder + kHeaderFileName), scale);
  }
  return read_bmp_file(program_folder + kHeaderFileName);
}

Image enlarged(const Image& picture, int k) {
  if (k <= 1) return picture;
  Image result(picture.width() * k, picture.height() * k);
  for (std::int32_t y = 0; y < picture.height(); ++y) {
    const Pixel* from = picture.row(y);
    // Only the first row of each block is widened pixel by pixel; with k = 3, source row 2 fills
    // row 6, and source pixel 5 its columns 15 to 17.
    Pixel* first = result.row(y * k);
    for (std::int32_t x = 0; x < picture.width(); ++x)
      for (int i = 0; i < k; ++i) first[x * k + i] = from[x];
    // The other k - 1 rows are copied from that row within the same image; j starts at 1, so
    // source and destination rows never overlap.
    for (int j = 1; j < k; ++j) copy_rect(result, {0, y * k, result.width(), y * k + 1}, result,
                                          {0, y * k + j, result.width(), y * k + j + 1});
  }
  return result;
}

void compose(const Layout& layout, const Image& source, const Image& logo, Image& composed) {
  ensure_size(composed, layout.composed);
  copy_rect(source, whole(layout.source), composed, layout.place_picture);
  // Filled after the picture, so the header covers it wherever the two rectangles overlap.
  if (layout.has_header()) fill_pattern(composed, layout.header, logo);
}

void split_sheets(const Layout& layout, const Image& composed, std::span<Image* const> sheets) {
  assert(sheets.size() == static_cast<size_t>(layout.sheet_count));
  for (int s = 0; s < layout.sheet_count; ++s) {
    Image& sheet = *sheets[static_cast<size_t>(s)];
    ensure_size(sheet, layout.sheet_size(s));
    // The copy covers the whole sheet, so stamps from an earlier run on a reused surface are gone
    // before new ones are drawn.
    copy_rect(composed, layout.sheets[static_cast<size_t>(s)], sheet, sheet.bounds());
  }
}

void stamp_badges(const Layout& layout, Image& badge_sheet, const Badges& badges) {
  if (!layout.has_badges) return;
  copy_rect(badges.certified, whole(Size{layout.certified_badge.width(), layout.certified_badge.height()}),
            badge_sheet, layout.certified_badge);
  copy_rect(badges.brand, whole(Size{layout.brand_badge.width(), layout.brand_badge.height()}), badge_sheet,
            layout.brand_badge);
}

void write_watermark(const Layout& layout, Image& watermark_sheet, std::wstring_view line1, std::wstring_view line2) {
  const TextLine lines[] = {{layout.watermark_line1, line1}, {layout.watermark_line2, line2}};
  draw_text(watermark_sheet, lines, kWatermarkColour, layout.font_height);
}

void warm_up_watermark(const Layout& layout) {
  // Sized from the font alone: a height of 12 gives 288x36, with the second line starting at y =
  // 12.
  Image scratch(layout.font_height * 24, layout.font_height * 3);
  const TextLine lines[] = {{{0, 0}, brand::kChineseName}, {{0, layout.font_height}, brand::kWebHost}};
  draw_text(scratch, lines, kWatermarkColour, layout.font_height);
}

namespace {

// The badges unless badges is null, then the brand's watermark, on the layout's sheets.
void stamp_sheets(const Layout& layout, const Badges* badges, std::span<Image* const> sheets) {
  // The sheet is looked up before stamp_badges checks has_badges, so badge_sheet must be a valid
  // index whenever badges are passed, even for a layout without them.
  if (badges != nullptr) stamp_badges(layout, *sheets[static_cast<size_t>(layout.badge_sheet)], *badges);
  // Drawn after the badges, so the text lies on top where both fall on the same sheet.
  write_watermark(layout, *sheets[static_cast<size_t>(layout.watermark_sheet)], brand::kChineseName,
                  brand::kWebHost);
}

}  // namespace

void split_and_stamp(const Layout& layout, const Image& composed, const Badges* badges,
                     std::span<Image* const> sheets) {
  split_sheets(layout, composed, sheets);
  stamp_sheets(layout, badges, sheets);
}

void cut_piece(const Layout& layout, int p, const Image& sheet, Image& piece) {
  ensure_size(piece, layout.piece_size(p));
  // The rectangle is in the sheet's coordinates, not the composed picture's.
  copy_rect(sheet, layout.pieces[static_cast<size_t>(p)].from, piece, piece.bounds());
}

void compose_step(const Layout& layout, const Image& source, const Image& logo, const Road& road) {
  compose(layout, source, logo, *road.composed);
}

void split_step(const Layout& layout, const Badges* badges, const Road& road) {
  split_and_stamp(layout, *road.composed, badges, road.sheet_list(layout));
}

void cut_step(const Layout& layout, const Road& road) {
  for (int p = 0; p < layout.piece_count; ++p) {
    const Image* sheet = road.sheets[static_cast<size_t>(layout.pieces[static_cast<size_t>(p)].sheet)];
    Image* piece = road.pieces[static_cast<size_t>(p)];
    // Sharing is only possible for a piece that is its whole sheet: for a smaller one, ensure_size
    // in cut_piece would replace the surface before it was read.
    if (piece == sheet && layout.piece_is_sheet(p)) continue;  // the split step made it
    cut_piece(layout, p, *sheet, *piece);
  }
}

namespace {

// Whether the composed picture is the source as it is: placed whole over all of it, with no header (the
// nine-grid).
bool composed_is_source(const Layout& layout, const Image& source) {
  return source.size() == layout.composed && layout.place_picture == whole(layout.composed) &&
         !layout.has_header();
}

Rect intersection(Rect a, Rect b) {
  const Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
  // Rectangles that are apart or merely touch give an empty one, so callers need to test the width
  // only: rows 0 to 80 and 80 to 160 have a common height of 0.
  return r.width() > 0 && r.height() > 0 ? r : Rect{};
}

Rect moved(Rect r, std::int32_t dx, std::int32_t dy) { return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// Whether each sheet can be composed on its own: the header's pattern, anchored at the composed picture's origin,
// starts whole at the top-left corner of every sheet the header falls on.
bool sheets_compose_apart(const Layout& layout, const Image& logo) {
  if (!layout.has_header()) return true;
  // Keeps the remainders below from dividing by zero; such a set goes through the full composed
  // picture.
  if (logo.empty()) return false;
  for (int s = 0; s < layout.sheet_count; ++s) {
    const Rect sheet = layout.sheets[static_cast<size_t>(s)];
    if (intersection(sheet, layout.header).width() == 0) continue;
    // compose_sheet restarts the pattern at the sheet's own corner, which matches only at whole
    // multiples of the logo: with a 32x16 logo, a sheet at left 64, top 48 passes, one at left 80
    // fails (80 % 32 = 16).
    if (sheet.left % logo.width() != 0 || sheet.top % logo.height() != 0) return false;
  }
  return true;
}

// The sheet's part of the composed picture: what compose puts at its rectangle, without the composed picture. A
// sheet surface of that size already there (a spare) is whitened first, as a new one is.
void compose_sheet(const Layout& layout, const Image& source, const Image& logo, int s, Image& sheet) {
  const Rect at = layout.sheets[static_cast<size_t>(s)];
  if (!sheet.empty() && sheet.size() == Size{at.width(), at.height()}) {
    // A spare still shows the last set's picture and stamps, which would remain wherever neither
    // picture nor header is drawn.
    std::fill(sheet.data(), sheet.data() + static_cast<size_t>(at.width()) * static_cast<size_t>(at.height()), kWhite);
  } else {
    sheet = Image(at.width(), at.height());
  }
  // The overlap is in composed coordinates and is shifted once for each side of the copy: with the
  // picture placed at top 80 and a sheet at top 400, the copy starts at source row 320 and sheet
  // row 0.
  const Rect picture = intersection(at, layout.place_picture);
  if (picture.width() > 0) {
    copy_rect(source, moved(picture, -layout.place_picture.left, -layout.place_picture.top), sheet,
              moved(picture, -at.left, -at.top));
  }
  // After the picture, the same order as in compose, so the header wins in an overlap here too.
  const Rect header = intersection(at, layout.header);
  if (header.width() > 0) fill_pattern(sheet, moved(header, -at.left, -at.top), logo);
}

}  // namespace

std::vector<PixelView> SetOnSheets::pieces() const {
  std::vector<PixelView> views;
  for (const LayoutPiece& piece : layout.piece_list()) views.push_back(view_of(sheets[static_cast<size_t>(piece.sheet)], piece.from));
  return views;
}

Image SetOnSheets::give_back_source() && {
  if (!source.empty()) return std::move(source);
  // This surface carries the stamps, so it serves as memory for the next picture, not as the
  // source's pixels; take it only after the pieces have been read.
  return std::move(sheets[0]);
}

SetOnSheets make_set_on_sheets(const Layout& layout, Image&& source, const Image& logo, const Badges* badges,
                               SetOnSheets spare) {
  SetOnSheets set;
  set.layout = layout;
  set.sheets = std::move(spare.sheets);  // surfaces of the sizes composed apart are drawn over, the rest replaced
  std::array<Image*, kMaxSheets> sheets{};
  for (size_t s = 0; s < sheets.size(); ++s) sheets[s] = &set.sheets[s];
  const std::span<Image* const> sheet_list(sheets.data(), static_cast<size_t>(layout.sheet_count));
  if (composed_is_source(layout, source) && layout.sheet_count == 1 && layout.sheets[0] == whole(layout.composed)) {
    // No copy at all: the source becomes the sheet and is stamped in place. set.source stays
    // empty, which is how give_back_source knows to take sheet 0.
    set.sheets[0] = std::move(source);
  } else if (composed_is_source(layout, source)) {
    // The source already equals the composed picture, so the sheets are split straight from it.
    split_sheets(layout, source, sheet_list);
    set.source = std::move(source);
  } else if (sheets_compose_apart(layout, logo)) {
    for (int s = 0; s < layout.sheet_count; ++s) compose_sheet(layout, source, logo, s, set.sheets[static_cast<size_t>(s)]);
    // Moved only once the sheets are drawn, since compose_sheet reads the source for each of them.
    set.source = std::move(source);
  } else {
    // The pattern would start mid-tile on some sheet, so the whole picture is composed first and
    // then split.
    Image composed;
    compose(layout, source, logo, composed);
    split_sheets(layout, composed, sheet_list);
    set.source = std::move(source);
  }
  // Every route leaves the sheets unstamped up to here.
  stamp_sheets(layout, badges, sheet_list);
  return set;
}

}  // namespace tessary::pipeline
