// What the readers' tests share: a sink that keeps the whole picture and checks how the reader hands it over,
// the outside test pictures and their references, and small bitmaps built byte by byte. No windows.h, so the
// same tests build natively for the sanitizers (bench/asan_readers.sh).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "decode/pixel_sink.h"

namespace tessary::test {

using tessary::Pixel;

// The picture as the reader hands it over. Checks the contract on the way: begin once, before any band; bands
// in order from the top, inside the picture; every fourth byte 0 once a band is done.
class KeptPicture final : public decode::PixelSink {
 public:
  void begin(std::int32_t width, std::int32_t height, int orientation) override {
    if (begun) fault("begin twice");
    begun = true;
    this->width = width;
    this->height = height;
    this->orientation = orientation;
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xDEADBEEF);
  }
  Pixel* band(std::int32_t y, std::int32_t count) override {
    if (!begun) fault("band before begin");
    if (y != next_row || count < 1 || y + count > height) fault("band out of order");
    return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
  }
  void band_done(std::int32_t y, std::int32_t count) override {
    for (size_t i = static_cast<size_t>(y) * width; i < static_cast<size_t>(y + count) * width; ++i)
      if (pixels[i] >> 24) fault("fourth byte not 0");
    next_row = y + count;
    ++bands;
  }

  bool complete() const { return begun && next_row == height; }
  Pixel at(std::int32_t x, std::int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }

  bool begun = false;
  std::int32_t width = 0, height = 0;
  int orientation = 0;
  std::int32_t next_row = 0;
  int bands = 0;
  std::vector<Pixel> pixels;
  std::string faults;

 private:
  void fault(const char* what) { faults += std::string(what) + "; "; }
};

inline std::vector<std::uint8_t> read_all(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
  }
  return bytes;
}

inline bool exists(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

// Pillow's test pictures (fetched by scripts/lib.sh's tessary_test_pictures) and what the build's
// pillow_reference.py made of them.
inline std::string pillow_picture(const std::string& name) {
  return std::string(TESSARY_BINARY_DIR) + "/test_pictures/pillow/Tests/images/" + name;
}
inline std::string pillow_reference(const std::string& name) {
  return std::string(TESSARY_BINARY_DIR) + "/pillow_reference/" + name + ".ppm";
}
inline std::string imagemagick_reference(const std::string& name) {
  return std::string(TESSARY_BINARY_DIR) + "/pillow_reference/imagemagick/" + name + ".ppm";
}

// A binary P6 file as 0x00RRGGBB pixels; width 0 when it cannot be read.
struct Reference {
  std::int32_t width = 0, height = 0;
  std::vector<Pixel> pixels;
};
inline Reference read_ppm(const std::string& path) {
  const std::vector<std::uint8_t> bytes = read_all(path);
  Reference r;
  std::string head(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 64));
  std::istringstream in(head);
  std::string magic;
  int maxval = 0;
  if (!(in >> magic >> r.width >> r.height >> maxval) || magic != "P6" || maxval != 255) return {};
  const size_t start = static_cast<size_t>(in.tellg()) + 1;
  const size_t count = static_cast<size_t>(r.width) * r.height;
  if (bytes.size() < start + count * 3) return {};
  r.pixels.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = bytes.data() + start + 3 * i;
    r.pixels[i] = (Pixel{p[0]} << 16) | (Pixel{p[1]} << 8) | p[2];
  }
  return r;
}

// "" when equal, else where and how they differ.
inline std::string first_difference(const KeptPicture& got, const Reference& want) {
  if (got.width != want.width || got.height != want.height) {
    return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) + ", expected " +
           std::to_string(want.width) + "x" + std::to_string(want.height);
  }
  for (size_t i = 0; i < want.pixels.size(); ++i) {
    if (got.pixels[i] != want.pixels[i]) {
      char text[96];
      std::snprintf(text, sizeof text, "pixel (%d, %d) is %06X, expected %06X", static_cast<int>(i % want.width),
                    static_cast<int>(i / want.width), got.pixels[i], want.pixels[i]);
      return text;
    }
  }
  return "";
}

// The reader's message, or "" when it read the picture.
using Reader = std::function<void(std::span<const std::uint8_t>, const std::wstring&, decode::PixelSink&)>;
inline std::wstring refusal(const Reader& read, std::span<const std::uint8_t> bytes, decode::PixelSink& kept,
                            const std::wstring& name = L"x.bmp") {
  try {
    read(bytes, name, kept);
  } catch (const Error& error) {
    return error.message();
  }
  return L"";
}

inline std::string narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
  return out;
}

// Little-endian bytes, appended.
struct ByteWriter {
  std::vector<std::uint8_t> bytes;
  ByteWriter& u8(unsigned v) {
    bytes.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  ByteWriter& u16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
  ByteWriter& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  ByteWriter& raw(std::initializer_list<unsigned> values) {
    for (unsigned v : values) u8(v);
    return *this;
  }
  ByteWriter& zeros(size_t n) {
    bytes.insert(bytes.end(), n, 0);
    return *this;
  }
};

}  // namespace tessary::test
