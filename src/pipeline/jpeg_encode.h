// The nine files as real JPEG files, on request: baseline JFIF through the linked libjpeg-turbo.
#pragma once

#include <cstdint>
#include <memory>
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

// encode_jpeg a few rows at a time, as they come: the same file, byte for byte, however the rows are split.
// Throws Error when libjpeg fails (the coder is spent then).
class JpegCoder {
 public:
  explicit JpegCoder(Size size);
  ~JpegCoder();
  JpegCoder(const JpegCoder&) = delete;
  JpegCoder& operator=(const JpegCoder&) = delete;

  // The picture's next rows (rows.width() its width), read in place; no more than are left.
  void add_rows(const PixelView& rows);
  // Once every row is in: the file.
  std::vector<std::uint8_t> finish();

 private:
  class Compressor;
  std::unique_ptr<Compressor> jpeg_;
  std::vector<std::uint8_t> row_;
};

}  // namespace tessary::pipeline
