// Entry of every test executable: COM for WIC, then GoogleTest.
#include <gtest/gtest.h>

#include "pipeline/built_in.h"

int wmain(int argc, wchar_t** argv) {
  const tessary::pipeline::ComScope com(COINIT_APARTMENTTHREADED);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
