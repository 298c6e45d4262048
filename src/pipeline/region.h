// Which part of the picture a set uses: the one choice of the window's Process command, the batch tool and every
// run that makes sets of pictures.
#pragma once

#include <optional>

#include "pixels/image.h"
#include "decode/decode.h"
#include "pipeline/layout.h"

namespace tessary::pipeline {

// How the user asked for the picture to fit the layout's source: squashed whole (by default), or within a frame
// of the layout's shape, nothing distorted (the window's 保持比例, the batch tool's --fit crop).
enum class Fit { Squash, Frame };

// The region of the picture a set in the layout is made from: for a layout that is always framed (the
// nine-grid's square) or a Frame fit, the frame placed by hand when there is one, else the largest centred frame
// of the layout's shape (LargestFrame, LargestSquare); otherwise the whole picture, squashed to the layout's
// source size.
decode::PictureRegion set_region(const Layout& layout, Fit fit, const std::optional<Rect>& placed = std::nullopt);

// The rectangle of a picture of that size the region stands for, once its size is known: the given rectangle,
// the largest centred frame of the region's shape, or the whole picture.
Rect region_rectangle(const decode::PictureRegion& region, Size picture);

}  // namespace tessary::pipeline
