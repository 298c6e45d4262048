// What the native fuzz builds of pipeline parsers link against in place of files that need windows.h:
// MemoryBytes::read (byte_source.cpp also opens files through the system) with the same behaviour, and
// apply_orientation (decode.cpp picks the system's decoders too), which the fuzzed paths never call.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "pipeline/byte_source.h"
#include "pipeline/decode.h"

namespace tessary::pipeline {

size_t MemoryBytes::read(std::uint8_t* buffer, size_t size) {
  const size_t count = std::min(size, rest_.size());
  std::memcpy(buffer, rest_.data(), count);
  rest_ = rest_.subspan(count);
  return count;
}

Image apply_orientation(Image, int) { std::abort(); }

}  // namespace tessary::pipeline
