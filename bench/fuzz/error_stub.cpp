// tessary::Error for the native fuzz builds: the program's own error.cpp converts text through windows.h,
// which a Linux build has not. The message is kept; its UTF-8 form is not needed by a fuzzer.
#include "pipeline/error.h"

namespace tessary {

Error::Error(std::wstring message) : message_(std::move(message)) {}

}  // namespace tessary
