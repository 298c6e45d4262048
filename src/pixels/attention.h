// Where a picture's subject is when it shows no face: an attention map in the manner of libvips' smartcrop
// "attention", worked out on a small copy of the picture (a few hundred pixels a side).
//
// Each pixel scores what draws the eye: edges (the Laplacian of the luma), skin tones (a colour whose direction in
// RGB lies near skin's), and saturation (in the middle of the luma range, where colour shows). The subject is the
// square window, a third of the copy's smaller side, whose scores add up highest (the first such in reading order),
// and is given in the pixels of the picture the copy was made from.
#pragma once

#include <optional>

#include "pixels/image.h"

namespace tessary {

// Each pixel's score, 0 to 3 * 255: edges + skin + saturation. Pixels at the border take their edge score from
// the nearest inside pixel's neighbours (the picture is extended by repeating its border).
std::uint32_t attention_score(const Image& small, std::int32_t x, std::int32_t y);

// The subject's box in the pixels of a picture of size `picture` that `small` was averaged from; std::nullopt
// when nothing in the copy scores at all (a flat picture) or the copy is empty.
std::optional<Rect> attention_subject(const Image& small, Size picture);

}  // namespace tessary
