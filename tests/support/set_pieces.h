// A set's pieces as pictures of their own, for tests that compare them: made by the road a set without boxes
// takes (make_set_on_sheets, the batch tool's), or by the window's three steps on surfaces of the test's own.
#pragma once

#include <array>
#include <vector>

#include "pixels/image.h"
#include "pipeline/layout.h"
#include "pipeline/photo_wall.h"
#include "pipeline/pixel_view.h"

namespace tessary::test {

// A piece read in place, copied out.
inline Image copied(const pipeline::PixelView& view) {
  Image picture(view.width(), view.height());
  for (std::int32_t y = 0; y < view.height(); ++y) {
    const Pixel* row = view.row(y);
    std::copy(row, row + view.width(), picture.row(y));
  }
  return picture;
}

// The pieces of the set make_set_on_sheets makes from a copy of the source, in the layout's order.
inline std::vector<Image> set_pieces(const pipeline::Layout& layout, const Image& source, const Image& logo,
                                     const pipeline::Badges* badges) {
  Image given = source;
  const pipeline::SetOnSheets set = pipeline::make_set_on_sheets(layout, std::move(given), logo, badges);
  std::vector<Image> pieces;
  for (const pipeline::PixelView& view : set.pieces()) pieces.push_back(copied(view));
  return pieces;
}

// The pieces the Process command's steps make (compose_step, split_step, cut_step), on surfaces as the window's
// boxes hold them: a piece that is its sheet whole shares that sheet's surface, as the top box does.
inline std::vector<Image> stepped_pieces(const pipeline::Layout& layout, const Image& source, const Image& logo,
                                         const pipeline::Badges* badges) {
  Image composed;
  std::array<Image, pipeline::kMaxSheets> sheets;
  std::vector<Image> pieces(static_cast<size_t>(layout.piece_count));
  pipeline::Road road;
  road.composed = &composed;
  for (size_t s = 0; s < sheets.size(); ++s) road.sheets[s] = &sheets[s];
  for (int p = 0; p < layout.piece_count; ++p) {
    const size_t sheet = static_cast<size_t>(layout.pieces[static_cast<size_t>(p)].sheet);
    road.pieces[static_cast<size_t>(p)] = layout.piece_is_sheet(p) ? road.sheets[sheet] : &pieces[static_cast<size_t>(p)];
  }
  pipeline::compose_step(layout, source, logo, road);
  pipeline::split_step(layout, badges, road);
  pipeline::cut_step(layout, road);
  for (int p = 0; p < layout.piece_count; ++p) {
    if (layout.piece_is_sheet(p)) pieces[static_cast<size_t>(p)] = *road.pieces[static_cast<size_t>(p)];
  }
  return pieces;
}

}  // namespace tessary::test
