// What the PNG and TIFF reader tests share: a sink that checks the band protocol, the expected pixels written at
// build time, and a comparison that names the first wrong pixel. No windows.h, so the same tests build natively
// for the sanitizers (bench/asan_readers.sh).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/error.h"
#include "decode/reader_fixtures.h"
#include "decode/pixel_sink.h"

namespace tessary::test {

// A folder of files the build made (tests/CMakeLists.txt), as the build folder's own path: Wine reads it through
// its drive of the whole file system.
inline std::string built_folder(const std::string& name) { return std::string(TESSARY_BINARY_DIR) + "/" + name + "/"; }

// Takes the bands as a decoder hands them and checks how: begin once first, bands in order from the top, each
// band done before the next is asked for, every row exactly once. With keep, the rows are copied into a whole
// picture; without, only the band in hand is held (memory bounded by the largest band).
class BandRecorder final : public decode::PixelSink {
 public:
  explicit BandRecorder(bool keep = true) : keep_(keep) {}

  void begin(std::int32_t width, std::int32_t height, int orientation) override {
    EXPECT_EQ(begun, 0) << "begin twice";
    ++begun;
    this->width = width;
    this->height = height;
    this->orientation = orientation;
    if (keep_) pixels.assign(static_cast<size_t>(width) * height, 0xDEADBEEF);
  }
  tessary::Pixel* band(std::int32_t y, std::int32_t count) override {
    EXPECT_EQ(begun, 1) << "a band before begin";
    EXPECT_EQ(y, next_row) << "bands out of order";
    EXPECT_FALSE(open_) << "a band asked for before the last was done";
    EXPECT_GE(count, 1);
    EXPECT_LE(y + count, height);
    open_ = true;
    largest_band = std::max(largest_band, count);
    buffer_.assign(static_cast<size_t>(width) * count, 0xDEADBEEF);
    return buffer_.data();
  }
  void band_done(std::int32_t y, std::int32_t count) override {
    EXPECT_TRUE(open_);
    EXPECT_EQ(y, next_row);
    open_ = false;
    if (keep_) std::memcpy(pixels.data() + static_cast<size_t>(y) * width, buffer_.data(), buffer_.size() * 4);
    next_row = y + count;
    ++bands;
  }

  std::int32_t width = 0, height = 0;
  int orientation = 0, begun = 0, bands = 0;
  std::int32_t next_row = 0, largest_band = 0;
  std::vector<tessary::Pixel> pixels;

 private:
  const bool keep_;
  bool open_ = false;
  std::vector<tessary::Pixel> buffer_;
};

// A .pixels file: width and height (32-bit little-endian), then width x height pixels as 0x00RRGGBB.
struct ExpectedPixels {
  std::int32_t width = 0, height = 0;
  std::vector<tessary::Pixel> pixels;
};

inline ExpectedPixels read_expected(const std::string& path) {
  const std::vector<std::uint8_t> bytes = read_all(path);
  ExpectedPixels out;
  if (bytes.size() < 8) {
    ADD_FAILURE() << "no expected pixels in " << path;
    return out;
  }
  std::memcpy(&out.width, bytes.data(), 4);
  std::memcpy(&out.height, bytes.data() + 4, 4);
  out.pixels.resize((bytes.size() - 8) / 4);
  std::memcpy(out.pixels.data(), bytes.data() + 8, out.pixels.size() * 4);
  EXPECT_EQ(out.pixels.size(), static_cast<size_t>(out.width) * out.height) << path;
  return out;
}

// Each channel within tolerance of the expected; the first pixel that is not, by position.
inline ::testing::AssertionResult same_pixels(const std::vector<tessary::Pixel>& got, std::int32_t width,
                                              std::int32_t height, const ExpectedPixels& want, int tolerance = 0) {
  if (width != want.width || height != want.height)
    return ::testing::AssertionFailure() << "size " << width << "x" << height << ", expected " << want.width << "x"
                                         << want.height;
  for (size_t i = 0; i < want.pixels.size(); ++i) {
    const tessary::Pixel a = got[i], b = want.pixels[i];
    const bool fourth = (a >> 24) != 0;
    bool within = !fourth;
    for (int shift = 0; shift < 24 && within; shift += 8)
      within = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) <= tolerance;
    if (!within) {
      char text[96];
      std::snprintf(text, sizeof text, "pixel (%d, %d) is %08X, expected %08X", static_cast<int>(i % width),
                    static_cast<int>(i / width), a, b);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace tessary::test
