#include "batch/console_text.h"

#include <windows.h>

#include <cstdio>
#include <initializer_list>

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

StreamPlace stream_place(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return StreamPlace::Nowhere;
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) return StreamPlace::Console;
  SetLastError(NO_ERROR);
  return GetFileType(handle) == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR ? StreamPlace::Nowhere
                                                                                 : StreamPlace::Elsewhere;
}

bool same_destination(HANDLE a, HANDLE b) {
  if (a == b) return true;
  // One object under two handles (Windows 10 and later; without the call, only the file test below).
  using Compare = BOOL(WINAPI*)(HANDLE, HANDLE);
  static const Compare compare = [] {
    const HMODULE kernelbase = GetModuleHandleW(L"kernelbase.dll");
    return kernelbase != nullptr
               ? reinterpret_cast<Compare>(reinterpret_cast<void*>(GetProcAddress(kernelbase, "CompareObjectHandles")))
               : nullptr;
  }();
  if (compare != nullptr && compare(a, b)) return true;
  if (GetFileType(a) != FILE_TYPE_DISK || GetFileType(b) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION one{}, other{};
  return GetFileInformationByHandle(a, &one) && GetFileInformationByHandle(b, &other) &&
         one.dwVolumeSerialNumber == other.dwVolumeSerialNumber && one.nFileIndexHigh == other.nFileIndexHigh &&
         one.nFileIndexLow == other.nFileIndexLow;
}

bool copy_to_other_stream(StreamPlace out, StreamPlace err, bool same_file_or_pipe) {
  if (out == StreamPlace::Console && err == StreamPlace::Console) return false;  // one console per process
  return !same_file_or_pipe;
}

bool waits_for_key(unsigned console_processes, bool redirected, bool console_window) {
  return console_processes == 1 && !redirected && console_window;
}

bool started_in_own_console() {
  DWORD processes[2] = {};
  const DWORD count = GetConsoleProcessList(processes, 2);
  bool redirected = false;
  for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    DWORD mode = 0;
    if (!GetConsoleMode(GetStdHandle(which), &mode)) redirected = true;
  }
  return waits_for_key(count, redirected, GetConsoleWindow() != nullptr);
}

void wait_for_key(const std::wstring& line) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD written = 0;
  WriteConsoleW(output, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  FlushConsoleInputBuffer(input);
  for (;;) {
    INPUT_RECORD record{};
    DWORD read = 0;
    if (!ReadConsoleInputW(input, &record, 1, &read) || read == 0) return;  // the console is gone
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    // Shift, Ctrl, Alt and the Windows keys alone (as when switching windows) are not the key asked for.
    switch (record.Event.KeyEvent.wVirtualKeyCode) {
      case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_LWIN: case VK_RWIN: case VK_CAPITAL: continue;
      default: return;
    }
  }
}

}  // namespace tessary::batch
