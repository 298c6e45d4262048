/*
 * Picks the picture out of the raw command line and makes its path absolute, falling back to the
 * argument as typed when Windows cannot resolve it.
 */
#include "app/command_line.h"

#include <windows.h>
#include <shellapi.h>

#include "win/kernel.h"

namespace tessary {

std::optional<std::wstring> start_picture(const wchar_t* command_line) {
  // CommandLineToArgvW answers an empty string with the program's own path.
  if (command_line == nullptr || *command_line == L'\0') return std::nullopt;
  int count = 0;
  wchar_t** const arguments = CommandLineToArgvW(command_line, &count);
  const win::LocalMemory arguments_memory(arguments);
  if (arguments == nullptr) return std::nullopt;
  std::optional<std::wstring> picture;
  if (count >= 2 && arguments[1][0] != L'\0') picture = arguments[1];
  if (!picture) return std::nullopt;
  const DWORD needed = GetFullPathNameW(picture->c_str(), 0, nullptr, nullptr);
  if (needed == 0) return picture;
  // needed counts the terminating null but length does not: 13 and 12 for "C:\a\pic.jpg".
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(picture->c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return picture;
  full.resize(length);
  return full;
}

}  // namespace tessary
