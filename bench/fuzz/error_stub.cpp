// tessary::Error and the text conversions it uses, for the native builds (bench/fuzz.sh, bench/asan_readers.sh):
// the program's own error.cpp converts text through windows.h, which a Linux build has not. Messages are kept,
// worded in English by base/message.cpp; their UTF-8 form is not needed there: bytes are widened one by one, and
// text is narrowed back the same way (what is not ASCII becomes '?').
#include "base/error.h"

namespace tessary {

Error::Error(Message message) : structured_(std::move(message)), message_(structured_.english()) {}

std::wstring from_utf8(std::string_view text) {
  return std::wstring(text.begin(), text.end());
}

std::string to_utf8(std::wstring_view text) {
  std::string out;
  for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
  return out;
}

}  // namespace tessary
