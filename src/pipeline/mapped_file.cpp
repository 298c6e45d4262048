/*
 * Maps a whole file into memory for reading. The constructor opens the file, checks its size, then
 * creates a mapping and a view, throwing an error at the first step that fails. Only the view
 * outlives the constructor, and the destructor unmaps it.
 */
#include "pipeline/mapped_file.h"

#include <windows.h>

#include "pipeline/error.h"

namespace tessary::pipeline {
namespace {

// Tests for both failure values, since CreateFileW returns INVALID_HANDLE_VALUE and
// CreateFileMappingW returns null. Copying is deleted so that a handle is closed once.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

}  // namespace

MappedFile::MappedFile(const std::wstring& path) {
  const OwnedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) throw file_open_error(path, GetLastError());
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) throw file_open_error(path, GetLastError());
  // Windows refuses to map an empty file, so one ends here without a view and without an error.
  if (size.QuadPart == 0) return;
  if (size.QuadPart > 0xFFFFFFFELL)
    throw Error(L"The picture file \"" + path + L"\" is 4 GB or larger; such files are not supported.");
  // The view keeps the mapping alive once both handles are closed.
  const OwnedHandle mapping(CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!mapping.valid()) throw file_open_error(path, GetLastError());
  // Zero offset and zero length map the file from its start to its end.
  view_ = static_cast<const std::uint8_t*>(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0));
  if (view_ == nullptr) throw file_open_error(path, GetLastError());
  size_ = static_cast<std::size_t>(size.QuadPart);
}

MappedFile::~MappedFile() {
  if (view_ != nullptr) UnmapViewOfFile(view_);
}

}  // namespace tessary::pipeline
