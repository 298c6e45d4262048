// Where a layout's cuts and stamps fall on the picture's framed region, for drawing them over the frame: the
// pieces the region is cut into and the places of the badges and the watermark.
#pragma once

#include <vector>

#include "pipeline/layout.h"

namespace tessary::pipeline {

struct FrameGuides {
  Size space;               // the rectangles' space: the layout's source size (the framed region, averaged)
  std::vector<Rect> cuts;   // the part of each piece that comes from the region, in the order they are saved
  std::vector<Rect> marks;  // the badges and the watermark where they are stamped (clipped to the region)
};

// The wall: the cover's part of the region (under the header strip) and the eight tiles; the two badges on the
// cover and the watermark's two lines on tile 8. The nine-grid: its 3 x 3 tiles and the watermark on tile 9.
// The watermark's box runs from its lines' leftmost start to the right edge of its piece, one text height under
// line 2's top.
FrameGuides frame_guides(const Layout& layout);

}  // namespace tessary::pipeline
