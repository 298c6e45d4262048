/*
 * Reads a file from disk in sequence behind the ByteSource interface, turning Windows failures
 * into Error objects that name the path.
 */
#include "base/byte_source.h"

#include <windows.h>

#include <algorithm>

#include "base/error.h"
#include "win/kernel.h"

namespace tessary {
namespace {

class FileBytes final : public ByteSource {
 public:
  explicit FileBytes(const std::wstring& path)
      : path_(path),
        file_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr)) {
    if (!file_) throw file_open_error(path, GetLastError());
  }

  size_t read(std::uint8_t* buffer, size_t size) override {
    DWORD read = 0;
    // ReadFile takes a 32-bit count: a 4 GiB request cast directly would become 0 and look like
    // the end of the file. Larger requests are cut to 1 GiB, so callers must use the returned
    // count.
    const DWORD asked = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    if (!ReadFile(file_.get(), buffer, asked, &read, nullptr)) {
      throw Error(Msg::CannotReadFile, path_, system_reason(GetLastError()));
    }
    return read;
  }

 private:
  std::wstring path_;
  win::KernelHandle file_;
};

}  // namespace

std::unique_ptr<ByteSource> open_file_bytes(const std::wstring& path) { return std::make_unique<FileBytes>(path); }

}  // namespace tessary
