#include "batch/console_text.h"

#include <windows.h>

#include <cstdio>

namespace tessary::batch {
namespace {

// Converts text exactly, or says it cannot: false when a character has no bytes of its own in the code page
// (the system would put "?" or a look-alike in its place) or the bytes do not read back as the same text.
bool convert_exactly(std::wstring_view text, unsigned code_page, std::string& bytes) {
  const int size = static_cast<int>(text.size());
  if (size == 0) return true;
  BOOL used_default = FALSE;
  // Some code pages (UTF-8, GB18030, ...) take neither the flag nor the question; they are checked by reading
  // the bytes back alone.
  DWORD flags = WC_NO_BEST_FIT_CHARS;
  BOOL* asked = &used_default;
  int length = WideCharToMultiByte(code_page, flags, text.data(), size, nullptr, 0, nullptr, asked);
  if (length == 0 && (GetLastError() == ERROR_INVALID_FLAGS || GetLastError() == ERROR_INVALID_PARAMETER)) {
    flags = 0;
    asked = nullptr;
    length = WideCharToMultiByte(code_page, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  }
  if (length <= 0 || used_default) return false;
  std::string out(static_cast<size_t>(length), '\0');
  if (WideCharToMultiByte(code_page, flags, text.data(), size, out.data(), length, nullptr, asked) != length ||
      used_default) {
    return false;
  }
  const int back = MultiByteToWideChar(code_page, 0, out.data(), length, nullptr, 0);
  std::wstring read(static_cast<size_t>(back > 0 ? back : 0), L'\0');
  if (back <= 0 || MultiByteToWideChar(code_page, 0, out.data(), length, read.data(), back) != back ||
      read != text) {
    return false;
  }
  bytes += out;
  return true;
}

void append_escape(unsigned code_point, std::string& bytes) {
  char escape[16];
  std::snprintf(escape, sizeof(escape), "\\u{%04X}", code_point);
  bytes += escape;
}

}  // namespace

unsigned redirected_code_page(bool utf8) {
  if (utf8) return CP_UTF8;
  const UINT console = GetConsoleOutputCP();
  return console != 0 ? console : GetACP();
}

std::string redirected_bytes(std::wstring_view text, unsigned code_page) {
  std::wstring lines;
  lines.reserve(text.size() + text.size() / 32);
  for (const wchar_t c : text) {
    if (c == L'\n') lines += L'\r';
    lines += c;
  }
  std::string bytes;
  if (convert_exactly(lines, code_page, bytes)) return bytes;
  // One character at a time (a surrogate pair is one), so only what the code page lacks is escaped.
  for (size_t i = 0; i < lines.size();) {
    const bool pair = i + 1 < lines.size() && IS_HIGH_SURROGATE(lines[i]) && IS_LOW_SURROGATE(lines[i + 1]);
    const std::wstring_view one = std::wstring_view(lines).substr(i, pair ? 2 : 1);
    if (!convert_exactly(one, code_page, bytes)) {
      append_escape(pair ? 0x10000u + ((one[0] - 0xD800u) << 10) + (one[1] - 0xDC00u) : one[0], bytes);
    }
    i += one.size();
  }
  return bytes;
}

}  // namespace tessary::batch
