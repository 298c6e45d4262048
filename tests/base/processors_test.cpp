// The processors the process may run on, as its affinity mask says, and the thread allowance.
#include "base/processors.h"

#include <windows.h>

#include <bit>

#include <gtest/gtest.h>

namespace tessary {
namespace {

// Narrowed to one processor and to two, processors() follows the mask, and goes back with it.
TEST(Processors, FollowTheAffinityMask) {
  DWORD_PTR process = 0, system = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
  const unsigned all = static_cast<unsigned>(std::popcount(process));
  EXPECT_EQ(processors(), all);
  const DWORD_PTR lowest = process & (~process + 1);
  ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), lowest));
  EXPECT_EQ(processors(), 1u);
  if (all >= 2) {
    const DWORD_PTR rest = process & ~lowest;
    ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), lowest | (rest & (~rest + 1))));
    EXPECT_EQ(processors(), 2u);
  }
  ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), process));
  EXPECT_EQ(processors(), all);
}

TEST(Processors, ThreadAllowanceIsTheProcessorsUnlessSet) {
  EXPECT_EQ(thread_allowance(), processors());
  set_thread_allowance(3);
  EXPECT_EQ(thread_allowance(), 3u);
  set_thread_allowance(0);
  EXPECT_EQ(thread_allowance(), processors());
  EXPECT_GT(free_memory(), 0u);
}

}  // namespace
}  // namespace tessary
