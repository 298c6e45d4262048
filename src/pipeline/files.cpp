#include "pipeline/files.h"

#include <windows.h>

#include <vector>

#include "pipeline/error.h"

namespace tessary::pipeline {

std::wstring program_folder() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      std::wstring path(buffer.data(), length);
      return path.substr(0, path.find_last_of(L"\\/") + 1);
    }
    buffer.resize(buffer.size() * 2);  // cut short: a long path
  }
}

std::wstring picture_name(std::wstring_view path) {
  const size_t cut = path.find_last_of(L"\\:");
  return std::wstring(cut == std::wstring_view::npos ? path : path.substr(cut + 1));
}

namespace {

bool is_folder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

void create_folder_tree(const std::wstring& path) {
  // Every prefix that ends before a separator, then the whole path; those that exist (or are a drive or a
  // share) simply fail. Each failure's reason is kept with its folder, taken right after the call.
  struct Attempt {
    std::wstring folder;
    DWORD error;
  };
  std::vector<Attempt> failed;
  const auto attempt = [&failed](std::wstring folder) {
    if (folder.empty() || folder.back() == L'\\' || folder.back() == L'/') return;  // a doubled separator
    if (!CreateDirectoryW(folder.c_str(), nullptr)) failed.push_back({std::move(folder), GetLastError()});
  };
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] == L'\\' || path[i] == L'/') attempt(path.substr(0, i));
  }
  attempt(path);
  if (is_folder(path)) return;
  // The tree stopped at the first folder, after the last one that is there, that could not be made; the ones
  // below it only say that their parent is missing. (A share's server name is never a folder; it fails too.)
  const Attempt* stop = nullptr;
  for (auto a = failed.rbegin(); a != failed.rend() && !is_folder(a->folder); ++a) stop = &*a;
  if (stop == nullptr) throw folder_create_error(path, ERROR_PATH_NOT_FOUND);
  throw folder_create_error(stop->folder, stop->error);
}

}  // namespace tessary::pipeline
