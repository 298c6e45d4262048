// Entry of every test executable: the decoder child when started as one; else the message language pinned, COM
// for WIC, then GoogleTest.
#include <gtest/gtest.h>

#include "decode/decoder_service.h"
#include "win/com.h"

int wmain(int argc, wchar_t** argv) {
  // The tests decode outside pictures through a decoder child started from this same executable.
  if (const auto child = tessary::pipeline::run_decoder_child_if_asked()) return *child;
  // Messages in English unless a test asks for Chinese; programs the tests start inherit this.
  SetEnvironmentVariableW(L"TESSARY_LANGUAGE", L"en");
  const tessary::win::ComScope com(COINIT_APARTMENTTHREADED);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
