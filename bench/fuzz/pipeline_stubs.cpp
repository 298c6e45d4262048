// What the native fuzz builds of pipeline parsers link against in place of files that need windows.h:
// pixel_sink.cpp hands bands between threads with the system's lock, so its one-line clear_fourth_byte and its
// lay_over_white are written again here, the same.
#include <cstddef>

#include "pipeline/pixel_sink.h"

namespace tessary::pipeline {

void clear_fourth_byte(Pixel* p, size_t count) {
  for (size_t i = 0; i < count; ++i) p[i] &= 0x00FFFFFF;
}

void lay_over_white(Pixel* p, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const unsigned a = p[i] >> 24;
    Pixel out = 0;
    for (unsigned shift = 0; shift < 24; shift += 8) {
      const unsigned c = (p[i] >> shift) & 0xFF;
      out |= ((c * a + 255 * (255 - a) + 127) / 255) << shift;
    }
    p[i] = out;
  }
}

}  // namespace tessary::pipeline
