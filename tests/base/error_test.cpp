/*
 * Checks that hex_code writes an error number as 0x and eight upper-case digits, padded with
 * zeros: 1 gives 0x00000001.
 */
#include <gtest/gtest.h>

#include "base/error.h"

namespace tessary {
namespace {

TEST(Error, HexCodeIsEightUpperCaseDigits) {
  const struct {
    unsigned long code;
    const wchar_t* text;
  } cases[] = {
      {0, L"0x00000000"}, {1, L"0x00000001"}, {0xC0000005, L"0xC0000005"}, {0xE06D7363, L"0xE06D7363"},
      {0xFFFFFFFF, L"0xFFFFFFFF"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex_code(c.code), c.text) << c.code;
}

}  // namespace
}  // namespace tessary
