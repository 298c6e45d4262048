// Alpha laid over white and the fourth byte cleared (pixel_sink.h): no system code, so the native fuzzing and
// sanitizer builds of the readers use this same file.
#include <cstddef>

#include "decode/pixel_sink.h"

namespace tessary::decode {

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

void clear_fourth_byte(Pixel* p, size_t count) {
  for (size_t i = 0; i < count; ++i) p[i] &= 0x00FFFFFF;
}

}  // namespace tessary::decode
