#include "pipeline/frame_guides.h"

#include <algorithm>

namespace tessary::pipeline {
namespace {

Rect moved(Rect r, Point by) { return {r.left + by.x, r.top + by.y, r.right + by.x, r.bottom + by.y}; }

// A rectangle of the composed picture in the source's space: clipped to where the source lands, then moved by
// that place's corner. Empty when it lies outside it (the header strip).
Rect on_source(const Layout& layout, Rect composed) {
  const Rect place = layout.place_picture;
  const Rect clipped{std::max(composed.left, place.left), std::max(composed.top, place.top),
                     std::min(composed.right, place.right), std::min(composed.bottom, place.bottom)};
  if (clipped.left >= clipped.right || clipped.top >= clipped.bottom) return {};
  return moved(clipped, {-place.left, -place.top});
}

Point corner(Rect r) { return {r.left, r.top}; }

}  // namespace

FrameGuides frame_guides(const Layout& layout) {
  FrameGuides guides;
  guides.space = layout.source;
  for (const LayoutPiece& piece : layout.piece_list()) {
    const Rect cut = on_source(layout, moved(piece.from, corner(layout.sheets[static_cast<size_t>(piece.sheet)])));
    if (cut.width() > 0) guides.cuts.push_back(cut);
  }
  const auto mark = [&](int sheet, Rect on_sheet) {
    const Rect r = on_source(layout, moved(on_sheet, corner(layout.sheets[static_cast<size_t>(sheet)])));
    if (r.width() > 0) guides.marks.push_back(r);
  };
  if (layout.has_badges) {
    mark(layout.badge_sheet, layout.certified_badge);
    mark(layout.badge_sheet, layout.brand_badge);
  }
  // The watermark's piece: the one of its sheet that holds line 2's start.
  const Point line1 = layout.watermark_line1, line2 = layout.watermark_line2;
  for (const LayoutPiece& piece : layout.piece_list()) {
    const Rect from = piece.from;
    if (piece.sheet != layout.watermark_sheet || line2.x < from.left || line2.x >= from.right || line2.y < from.top ||
        line2.y >= from.bottom) {
      continue;
    }
    const Rect box{std::min(line1.x, line2.x), std::min(line1.y, line2.y), from.right,
                   std::min(from.bottom, line2.y + layout.font_height)};
    mark(layout.watermark_sheet, box);
    break;
  }
  return guides;
}

}  // namespace tessary::pipeline
