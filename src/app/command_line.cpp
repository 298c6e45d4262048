/*
 * Turns the process's command line into full paths for the window to open. Windows' own parser
 * splits the line, the program's name is dropped, and each non-empty argument is resolved against
 * the current folder.
 */
#include "app/command_line.h"

#include <windows.h>
#include <shellapi.h>

#include "win/kernel.h"

namespace tessary {
namespace {

std::wstring full_path_of(const std::wstring& path) {
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  // The first call counts the terminator, this one does not: 9, then 8 for C:\a.png. A length of 9
  // or more means the path no longer fits, so the given path is kept.
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  return full;
}

}  // namespace

std::vector<std::wstring> start_pictures(const wchar_t* command_line) {
  std::vector<std::wstring> pictures;
  // CommandLineToArgvW answers an empty string with the program's own path, hence the early
  // return.
  if (command_line == nullptr || *command_line == L'\0') return pictures;
  int count = 0;
  wchar_t** const arguments = CommandLineToArgvW(command_line, &count);
  const win::LocalMemory arguments_memory(arguments);
  if (arguments == nullptr) return pictures;
  for (int i = 1; i < count; ++i) {
    if (arguments[i][0] != L'\0') pictures.push_back(full_path_of(arguments[i]));
  }
  return pictures;
}

std::optional<std::wstring> start_picture(const wchar_t* command_line) {
  std::vector<std::wstring> pictures = start_pictures(command_line);
  if (pictures.empty()) return std::nullopt;
  return std::move(pictures.front());
}

}  // namespace tessary
