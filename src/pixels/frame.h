// The frames of a picture: the 2:3 frame of the "保持比例" option: the part of a picture that Process uses instead of squashing the whole
// picture to 320x480, and the square frame of the nine-grid. In the upright picture's own pixels, so
// they are exact however the picture is shown.
#pragma once

#include "pixels/image.h"

namespace tessary {

// The proportion of a frame: 2:3 (the photo wall's) or square (the nine-grid's).
enum class FrameShape { Portrait, Square };

// The smallest frame the wheel makes: 32x48 picture pixels, a square one 32x32 (a smaller picture's frame is the
// picture's own largest).
inline constexpr Size kMinFrameSize{32, 48};
inline constexpr std::int32_t kMinSquareSide = 32;

// The largest centred 2:3 region of a picture of this size: 2k x 3k pixels, k as large as fits, its left and top
// the spare pixels halved (rounded down). A 960x480 picture gives columns 320..639.
Rect largest_frame(Size picture);

// The largest centred square of a picture of this size: the nine-grid's frame, side the smaller of the two
// sides, its left and top the spare pixels halved (rounded down). A 6000x4000 picture gives columns 1000..4999.
Rect largest_square(Size picture);

// The largest centred frame of that shape: largest_frame or largest_square.
Rect largest_frame_of_shape(Size picture, FrameShape shape);

// The frame moved by (dx, dy) picture pixels, kept inside the picture.
Rect moved_frame(Rect frame, Size picture, std::int32_t dx, std::int32_t dy);

// The frame of the same size, centred on the picture as largest_frame centres.
Rect centred_frame(Rect frame, Size picture);

// The frame made smaller (steps > 0) or larger (steps < 0) about its centre, a tenth of its size a step, never
// larger than the largest frame of its shape nor smaller than kMinFrameSize (a square: kMinSquareSide), kept
// inside the picture.
Rect zoomed_frame(Rect frame, Size picture, int steps, FrameShape shape = FrameShape::Portrait);

// The region of the stored picture that holds region of the upright picture, for the picture's EXIF orientation
// (1 to 8; stored is the stored picture's size). Averaging commutes with turning and flipping, so averaging
// this region and turning the result gives the upright region averaged.
Rect stored_region(Rect upright, Size stored, int orientation);

}  // namespace tessary
