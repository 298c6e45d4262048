// What the native fuzz builds of pipeline parsers link against in place of files that need windows.h:
// pixel_sink.cpp hands bands between threads with the system's lock, so its one-line clear_fourth_byte is
// written again here, the same.
#include <cstddef>

#include "pipeline/pixel_sink.h"

namespace tessary::pipeline {

void clear_fourth_byte(Pixel* p, size_t count) {
  for (size_t i = 0; i < count; ++i) p[i] &= 0x00FFFFFF;
}

}  // namespace tessary::pipeline
