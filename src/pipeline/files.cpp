#include "pipeline/files.h"

#include <windows.h>

#include <vector>

namespace tessary::pipeline {

std::wstring program_folder() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      const std::wstring_view path(buffer.data(), length);
      return std::wstring(path.substr(0, file_name_start(path)));
    }
    buffer.resize(buffer.size() * 2);  // cut short: a long path
  }
}

size_t file_name_start(std::wstring_view path) {
  const size_t cut = path.find_last_of(L"\\:");
  return cut == std::wstring_view::npos ? 0 : cut + 1;
}

std::wstring picture_name(std::wstring_view path) { return std::wstring(path.substr(file_name_start(path))); }

void create_folder_tree(const std::wstring& path) {
  // Every prefix that ends before a separator, then the whole path; those that exist (or are a drive or a
  // share) simply fail.
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] == L'\\' || path[i] == L'/') CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
  }
  CreateDirectoryW(path.c_str(), nullptr);
}

}  // namespace tessary::pipeline
