// The JPEG decoder as the program runs it on a file: the bytes arriving a few thousand at a time through a
// ByteSource, the pixels into a sink that keeps one band only (memory stays that of the decoder itself).
#pragma once

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "decode/kinds/jpeg.h"

namespace tessary::fuzz {

class TrickleBytes final : public tessary::ByteSource {
 public:
  explicit TrickleBytes(std::span<const std::uint8_t> bytes) : rest_(bytes) {}
  size_t read(std::uint8_t* buffer, size_t size) override {
    const size_t count = std::min({size, rest_.size(), size_t{4096}});
    std::memcpy(buffer, rest_.data(), count);
    rest_ = rest_.subspan(count);
    return count;
  }

 private:
  std::span<const std::uint8_t> rest_;
};

class BandSink final : public decode::PixelSink {
 public:
  void begin(std::int32_t width, std::int32_t, int) override { width_ = width; }
  tessary::Pixel* band(std::int32_t, std::int32_t count) override {
    pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(count), 0);
    return pixels_.data();
  }
  void band_done(std::int32_t, std::int32_t) override {}

 private:
  std::int32_t width_ = 0;
  std::vector<tessary::Pixel> pixels_;
};

inline int decode_jpeg(std::span<const std::uint8_t> bytes) {
  TrickleBytes source(bytes);
  BandSink sink;
  decode::jpeg_decode(source, L"fuzz.jpg", sink);
  return 0;
}

}  // namespace tessary::fuzz
