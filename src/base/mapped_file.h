// A file's bytes mapped read-only into memory: the header checks and the decoder read them in place, without a
// copy, and only the pages they touch are read from disk.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "win/kernel.h"

namespace tessary {

class MappedFile {
 public:
  // Throws file_open_error(path, the system's error) when the file cannot be opened or mapped, and Error for a
  // file of 4 GiB or more (no picture the program takes needs that much). An empty file maps to no bytes.
  explicit MappedFile(const std::wstring& path);
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  std::span<const std::uint8_t> bytes() const { return {static_cast<const std::uint8_t*>(view_.get()), size_}; }

 private:
  win::MappedView view_;
  std::size_t size_ = 0;
};

}  // namespace tessary
