/*
 * Fills a canvas of the layout's preview size with the background, then copies the pieces over it
 * in order.
 */
#include "pipeline/preview.h"

#include <cassert>

namespace tessary::pipeline {

Image compose_preview(const Layout& layout, std::span<const Image* const> pieces) {
  assert(pieces.size() == static_cast<size_t>(layout.piece_count));
  Image preview(layout.preview.width, layout.preview.height);
  for (std::int32_t y = 0; y < preview.height(); ++y) {
    Pixel* row = preview.row(y);
    for (std::int32_t x = 0; x < preview.width(); ++x) row[x] = kPreviewBackground;
  }
  for (size_t p = 0; p < pieces.size(); ++p) {
    const Image& piece = *pieces[p];
    // Pieces and places are matched by index alone, so the caller's order must be the layout's.
    const Point at = layout.preview_at[p];
    copy_rect(piece, piece.bounds(), preview, {at.x, at.y, at.x + piece.width(), at.y + piece.height()});
  }
  return preview;
}

}  // namespace tessary::pipeline
