// A fault the decoder process acts on (decode/decoder_faults.h), set in the environment it inherits for the life
// of a scope.
#pragma once

#include <windows.h>

namespace tessary::test {

class DecoderFault {
 public:
  explicit DecoderFault(const wchar_t* fault) { SetEnvironmentVariableW(L"TESSARY_TEST_DECODER_FAULT", fault); }
  ~DecoderFault() { SetEnvironmentVariableW(L"TESSARY_TEST_DECODER_FAULT", nullptr); }
  DecoderFault(const DecoderFault&) = delete;
  DecoderFault& operator=(const DecoderFault&) = delete;
};

}  // namespace tessary::test
