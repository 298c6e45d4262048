// The nine files as real JPEG files, on request: baseline JFIF through the linked libjpeg-turbo.
#pragma once

#include <cstdint>
#include <vector>

#include "pixels/image.h"
#include "pipeline/pixel_view.h"

namespace tessary::pipeline {

inline constexpr int kJpegQuality = 95;

// The picture as a baseline JFIF file: quality kJpegQuality, YCbCr without chroma subsampling (4:4:4) so the
// red watermark keeps its edges, standard Huffman tables, no EXIF. Throws Error when libjpeg fails.
std::vector<std::uint8_t> encode_jpeg(const Image& picture);
// The same for a rectangle of a surface, read in place.
std::vector<std::uint8_t> encode_jpeg(const PixelView& picture);

}  // namespace tessary::pipeline
