// The boxes of an ISO base media file (HEIF's container, for HEIC and AVIF): each a 32-bit size (1: a 64-bit size
// follows the type; 0: to the end of its parent), a four-letter type, then its contents. A full box's contents
// start with a version byte and 24 bits of flags. Read by the header check and by the grid reader.
#pragma once

#include <algorithm>
#include <cstdint>

#include "base/byte_reader.h"

namespace tessary::decode::heif_boxes {

constexpr std::uint32_t four(const char (&tag)[5]) {
  return (std::uint32_t{static_cast<std::uint8_t>(tag[0])} << 24) | (std::uint32_t{static_cast<std::uint8_t>(tag[1])} << 16) |
         (std::uint32_t{static_cast<std::uint8_t>(tag[2])} << 8) | std::uint32_t{static_cast<std::uint8_t>(tag[3])};
}

struct Box {
  std::uint32_t type = 0;
  std::uint64_t start = 0, data = 0, end = 0;  // the box from start; its contents [data, end)
};

// The boxes in [at, end), in order; stops at the first one that does not fit.
class Boxes {
 public:
  Boxes(const ByteReader& b, std::uint64_t at, std::uint64_t end) : b_(b), at_(at), end_(std::min(end, b.size())) {}
  bool next(Box& box) {
    if (at_ >= end_ || end_ - at_ < 8) return false;
    std::uint64_t size = b_.u32(at_), header = 8;
    if (size == 1) {
      if (end_ - at_ < 16) return false;
      size = (std::uint64_t{b_.u32(at_ + 8)} << 32) | b_.u32(at_ + 12);
      header = 16;
    } else if (size == 0) {
      size = end_ - at_;
    }
    if (size < header || size > end_ - at_) return false;
    box = {b_.u32(at_ + 4), at_, at_ + header, at_ + size};
    at_ += size;
    return true;
  }

 private:
  const ByteReader& b_;
  std::uint64_t at_, end_;
};

// An unsigned number of `bytes` (0, 2, 4 or 8) bytes at `at`, which moves past it; false when it does not fit
// before end.
inline bool number(const ByteReader& b, std::uint64_t& at, std::uint64_t end, unsigned bytes, std::uint64_t& value) {
  value = 0;
  if (bytes == 0) return true;
  if ((bytes != 2 && bytes != 4 && bytes != 8) || at > end || end - at < bytes) return false;
  value = bytes == 2 ? b.u16(at) : bytes == 4 ? b.u32(at) : (std::uint64_t{b.u32(at)} << 32) | b.u32(at + 4);
  at += bytes;
  return true;
}

}  // namespace tessary::decode::heif_boxes
