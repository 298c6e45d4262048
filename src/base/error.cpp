/*
 * Turns failures into Error values and converts text between UTF-16 and UTF-8. The file and folder
 * functions put the path and system_reason's result into a catalogue message. The Error
 * constructor words that message in English once, while structured() keeps the parts so that they
 * can be worded in another language later.
 */
#include "base/error.h"

#include <windows.h>

#include <cwchar>

#include "win/kernel.h"

namespace tessary {

// Members are built in the order error.h declares them, each from the one before; declaring utf8_
// before message_ would convert a string not yet built.
Error::Error(Message message)
    : structured_(std::move(message)), message_(structured_.english()), utf8_(to_utf8(message_)) {}

MessagePart system_reason(unsigned long code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system writes the address of its own buffer through this argument,
  // hence the cast of &buffer.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  const win::LocalMemory buffer_memory(buffer);
  std::wstring text;
  if (length != 0 && buffer != nullptr) {
    text.assign(buffer, length);
  }
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  // Text made only of line ends or spaces ends here too.
  if (text.empty()) return Message(Msg::SystemError, code);
  return text;
}

std::wstring system_message(unsigned long code) { return system_reason(code).text(Language::English); }

std::wstring hex_code(unsigned long code) {
  wchar_t text[16];
  swprintf(text, 16, L"0x%08lX", code);
  return text;
}

Error file_open_error(const std::wstring& path, unsigned long code) {
  return Error(Msg::CannotOpenFile, path, system_reason(code));
}

Error file_create_error(const std::wstring& path, unsigned long code) {
  return Error(Msg::CannotCreateFile, path, system_reason(code));
}

Error file_write_error(const std::wstring& path, unsigned long code) {
  return Error(Msg::CannotWriteFile, path, system_reason(code));
}

Error file_replace_error(const std::wstring& path, unsigned long code) {
  return Error(Msg::CannotReplaceFile, path, system_reason(code));
}

Error folder_create_error(const std::wstring& path, unsigned long code) {
  return Error(Msg::CannotCreateFolder, path, system_reason(code));
}

std::string to_utf8(std::wstring_view text) {
  if (text.empty()) return {};
  // The first call only measures. The length is passed explicitly, so no terminator is counted.
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring from_utf8(std::string_view text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

}  // namespace tessary
