/*
 * Opens a file, measures it and maps the whole of it for reading, all in the constructor. A failed
 * step throws, so a MappedFile that exists has either a complete view or, for an empty file, no
 * bytes. The view and its size are what remains; the file and mapping handles close when the
 * constructor ends.
 */
#include "base/mapped_file.h"

#include <windows.h>

#include "base/error.h"
#include "win/kernel.h"

namespace tessary {

MappedFile::MappedFile(const std::wstring& path) {
  // Write sharing is left out, so the open fails while another program has the file open for
  // writing, and no one can open it for writing as long as this handle lives. Deleting and
  // renaming stay possible.
  const win::KernelHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) throw file_open_error(path, GetLastError());
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) throw file_open_error(path, GetLastError());
  // Windows refuses to make a mapping of an empty file, so this case has to leave first. The
  // members keep their defaults and bytes() gives an empty span.
  if (size.QuadPart == 0) return;
  if (size.QuadPart > 0xFFFFFFFELL)
    throw Error(Msg::FileOf4GigabytesOrMore, path);
  // The view keeps the mapping alive once both handles are closed.
  const win::KernelHandle mapping(CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!mapping) throw file_open_error(path, GetLastError());
  // Offset 0 and length 0 map from the start to the end of the file.
  view_.reset(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0));
  if (!view_) throw file_open_error(path, GetLastError());
  // The limit checked above lets the size fit a 32-bit size_t too.
  size_ = static_cast<std::size_t>(size.QuadPart);
}

}  // namespace tessary
