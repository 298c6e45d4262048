/*
 * Walks the first directory of the TIFF data inside an EXIF block to its orientation entry, giving
 * 0 when a check fails.
 */
#include "decode/exif.h"

#include <algorithm>
#include <cstddef>

#include "base/byte_reader.h"

namespace tessary::decode {

int exif_orientation(std::span<const std::uint8_t> block) {
  static const std::uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
  if (block.size() < 6 + 8 || !std::equal(kExif, kExif + 6, block.begin())) return 0;
  // TIFF offsets count from the byte-order mark, so the six-byte prefix is cut off first.
  const std::span<const std::uint8_t> tiff = block.subspan(6);
  const bool little = tiff[0] == 'I' && tiff[1] == 'I';
  if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 0;
  const ByteReader b(tiff, little ? ByteReader::Order::LittleEndian : ByteReader::Order::BigEndian);
  const std::uint64_t ifd = b.u32(4);
  if (!b.has(ifd, 2)) return 0;
  const std::uint64_t count = b.u16(ifd);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t entry = ifd + 2 + i * 12;
    if (!b.has(entry, 12)) return 0;
    // A SHORT fills the first two bytes of the four-byte value field in either byte order; it is
    // returned as stored.
    if (b.u16(entry) == 274 && b.u16(entry + 2) == 3) return static_cast<int>(b.u16(entry + 8));
  }
  return 0;
}

}  // namespace tessary::decode
