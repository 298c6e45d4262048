// Entry of every test executable: the message language pinned, COM for WIC, then GoogleTest.
#include <gtest/gtest.h>

#include "pipeline/built_in.h"

int wmain(int argc, wchar_t** argv) {
  // Messages in English unless a test asks for Chinese; programs the tests start inherit this.
  SetEnvironmentVariableW(L"TESSARY_LANGUAGE", L"en");
  const tessary::pipeline::ComScope com(COINIT_APARTMENTTHREADED);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
