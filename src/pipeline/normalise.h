// Bringing a picture to the source size with the program's own area-average filter.
#pragma once

#include <cstdint>

#include "pipeline/image.h"

namespace tessary::pipeline {

// Stretches picture onto a new width x height surface, the aspect ratio not kept. Each destination pixel
// (x, y) covers the source area [x*sw/width, (x+1)*sw/width) x [y*sh/height, (y+1)*sh/height); each of its
// channels is the mean of the source pixels under it weighted by how much of each is covered, rounded to
// nearest (halves up). Computed in exact integers, so the result is the same everywhere: a 320x480 picture
// comes through unchanged, 640x960 gives the rounded mean of each 2x2 block, and smaller pictures are
// stretched up. The fourth byte of every result pixel is 0.
Image normalise(const Image& picture, std::int32_t width = 320, std::int32_t height = 480);

}  // namespace tessary::pipeline
