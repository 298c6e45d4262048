/*
 * Walks the first TIFF directory of an EXIF block, in either byte order, for the orientation tag;
 * a malformed block or a missing tag gives 0.
 */
#include "pipeline/exif.h"

#include <algorithm>
#include <cstddef>

namespace tessary::pipeline {

int exif_orientation(std::span<const std::uint8_t> block) {
  static const std::uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
  // With 14 bytes present, the byte-order mark and the directory offset at 4 can be read.
  if (block.size() < 6 + 8 || !std::equal(kExif, kExif + 6, block.begin())) return 0;
  const std::uint8_t* tiff = block.data() + 6;
  const size_t size = block.size() - 6;
  const bool little = tiff[0] == 'I' && tiff[1] == 'I';
  if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 0;
  auto u16 = [&](size_t at) -> std::uint32_t {
    return little ? tiff[at] | (tiff[at + 1] << 8) : (tiff[at] << 8) | tiff[at + 1];
  };
  auto u32 = [&](size_t at) -> std::uint32_t {
    return little ? u16(at) | (u16(at + 2) << 16) : (u16(at) << 16) | u16(at + 2);
  };
  const size_t ifd = u32(4);
  // Subtracting avoids a sum that could wrap.
  if (ifd > size || size - ifd < 2) return 0;
  const size_t count = u16(ifd);
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = ifd + 2 + i * 12;
    if (entry > size || size - entry < 12) return 0;
    // Tag 274 is the orientation, type 3 a 16-bit number.
    if (u16(entry) == 274 && u16(entry + 2) == 3) return static_cast<int>(u16(entry + 8));
  }
  return 0;
}

}  // namespace tessary::pipeline
