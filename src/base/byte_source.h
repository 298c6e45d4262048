// Bytes read from a file, or held in memory, a buffer at a time: what a decoder reads a picture file through.
// Memory needs no system code (a fuzzer reads through it); files are opened in byte_source.cpp.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>

namespace tessary {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to size bytes into buffer; 0 only at the end. Throws Error when the file cannot be read.
  virtual size_t read(std::uint8_t* buffer, size_t size) = 0;
};

// A file opened for reading, shared with other readers. Throws file_open_error when it cannot be opened.
std::unique_ptr<ByteSource> open_file_bytes(const std::wstring& path);

// Bytes already in memory, read in place (no copy).
class MemoryBytes final : public ByteSource {
 public:
  explicit MemoryBytes(std::span<const std::uint8_t> bytes) : rest_(bytes) {}
  // All the bytes not yet read, at once, in place; the source is at its end afterwards.
  std::span<const std::uint8_t> take_all() { return std::exchange(rest_, {}); }
  size_t read(std::uint8_t* buffer, size_t size) override {
    const size_t count = std::min(size, rest_.size());
    if (count > 0) std::memcpy(buffer, rest_.data(), count);
    rest_ = rest_.subspan(count);
    return count;
  }

 private:
  std::span<const std::uint8_t> rest_;
};

}  // namespace tessary
