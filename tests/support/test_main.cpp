// Entry of every test executable: a decoder process when started as one; else the message language pinned, COM
// (the fixtures encode pictures with WIC), then GoogleTest. The web tests, whose layer reads no pictures, are
// built with TESSARY_TESTS_DECODE_NOTHING and so without the decoder.
#include <gtest/gtest.h>

#ifndef TESSARY_TESTS_DECODE_NOTHING
#include "decode/decoder_child.h"
#endif
#include "win/com.h"

int wmain(int argc, wchar_t** argv) {
#ifndef TESSARY_TESTS_DECODE_NOTHING
  // The tests decode outside pictures through a decoder process started from this same executable.
  if (const auto child = tessary::decode::run_decoder_child_if_asked()) return *child;
#endif
  // Messages in English unless a test asks for Chinese; programs the tests start inherit this.
  SetEnvironmentVariableW(L"TESSARY_LANGUAGE", L"en");
  const tessary::win::ComScope com(COINIT_APARTMENTTHREADED);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
