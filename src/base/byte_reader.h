// Numbers read out of a file's bytes: the one reader that every file layout of the program goes through
// (Windows bitmaps and icons, TIFF directories in either byte order, EXIF blocks).
//
// Offsets are 64-bit, so that an offset read from a file plus a length read from it cannot wrap. Ask has() first:
// a read it did not allow is a mistake of the caller, and an assertion stops it rather than reading outside the
// bytes.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tessary {

class ByteReader {
 public:
  enum class Order { LittleEndian, BigEndian };

  explicit ByteReader(std::span<const std::uint8_t> bytes, Order order = Order::LittleEndian)
      : bytes_(bytes), order_(order) {}

  // Whether count bytes from at lie inside the bytes.
  bool has(std::uint64_t at, std::uint64_t count) const {
    return at <= bytes_.size() && count <= bytes_.size() - at;
  }

  std::uint32_t u8(std::uint64_t at) const {
    assert(has(at, 1));
    return bytes_[static_cast<std::size_t>(at)];
  }
  std::uint32_t u16(std::uint64_t at) const {
    assert(has(at, 2));
    return order_ == Order::LittleEndian ? u8(at) | (u8(at + 1) << 8) : (u8(at) << 8) | u8(at + 1);
  }
  std::uint32_t u32(std::uint64_t at) const {
    assert(has(at, 4));
    return order_ == Order::LittleEndian ? u16(at) | (u16(at + 2) << 16) : (u16(at) << 16) | u16(at + 2);
  }
  std::int32_t i32(std::uint64_t at) const { return static_cast<std::int32_t>(u32(at)); }

  std::uint64_t size() const { return bytes_.size(); }
  std::span<const std::uint8_t> bytes() const { return bytes_; }

 private:
  std::span<const std::uint8_t> bytes_;
  Order order_;
};

}  // namespace tessary
