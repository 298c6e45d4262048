// tessary::Error and the text conversions it uses, for the native fuzz builds: the program's own error.cpp
// converts text through windows.h, which a Linux build has not. Messages are kept, worded in English by
// base/message.cpp; their UTF-8 form is not needed by a fuzzer, and bytes are widened one by one.
#include "base/error.h"

namespace tessary {

Error::Error(Message message) : structured_(std::move(message)), message_(structured_.english()) {}

std::wstring from_utf8(std::string_view text) {
  return std::wstring(text.begin(), text.end());
}

}  // namespace tessary
