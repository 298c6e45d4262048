#include "pipeline/bmp.h"

#include <windows.h>

#include "pipeline/error.h"

namespace tessary::pipeline {
namespace {

class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() {
    if (valid()) CloseHandle(handle_);
  }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

void put16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::vector<std::uint8_t> encode_bmp(const Image& picture) {
  check_picture_size(picture.width(), picture.height());
  const std::uint64_t row_bytes = static_cast<std::uint64_t>(picture.width()) * 4;
  const std::uint64_t pixel_bytes = row_bytes * static_cast<std::uint64_t>(picture.height());
  const std::uint64_t file_bytes = kBmpHeaderBytes + pixel_bytes;
  if (file_bytes > 0xFFFFFFFFu) throw Error(L"The picture is too large for a Windows bitmap file");

  std::vector<std::uint8_t> file(static_cast<size_t>(file_bytes));
  std::uint8_t* h = file.data();
  h[0] = 'B';
  h[1] = 'M';
  put32(h + 2, static_cast<std::uint32_t>(file_bytes));
  put32(h + 6, 0);  // reserved
  put32(h + 10, kBmpHeaderBytes);
  put32(h + 14, 40);  // BITMAPINFOHEADER
  put32(h + 18, static_cast<std::uint32_t>(picture.width()));
  put32(h + 22, static_cast<std::uint32_t>(picture.height()));  // positive: bottom-up
  put16(h + 26, 1);   // planes
  put16(h + 28, 32);  // bits per pixel
  put32(h + 30, 0);   // BI_RGB
  put32(h + 34, static_cast<std::uint32_t>(pixel_bytes));
  put32(h + 38, 0);  // pixels per metre, x and y: no preferred resolution
  put32(h + 42, 0);
  put32(h + 46, 0);  // colours used
  put32(h + 50, 0);  // important colours

  // A surface row is already B, G, R, 0 per pixel; only the row order turns round.
  std::uint8_t* out = h + kBmpHeaderBytes;
  for (std::int32_t y = picture.height() - 1; y >= 0; --y) {
    const Pixel* in = picture.row(y);
    for (std::int32_t x = 0; x < picture.width(); ++x, out += 4) put32(out, in[x] & 0x00FFFFFF);
  }
  return file;
}

void write_bmp_file(const std::wstring& path, const Image& picture) {
  const std::vector<std::uint8_t> file = encode_bmp(picture);
  FileHandle handle(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.valid()) throw file_create_error(path, GetLastError());
  DWORD written = 0;
  if (!WriteFile(handle.get(), file.data(), static_cast<DWORD>(file.size()), &written, nullptr)) {
    throw file_write_error(path, GetLastError());
  }
  // A write that comes up short without an error has run out of room.
  if (written != file.size()) throw file_write_error(path, ERROR_DISK_FULL);
}

}  // namespace tessary::pipeline
