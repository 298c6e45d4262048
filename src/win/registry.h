// The owner of an open registry key.
#pragma once

#include <windows.h>

#include "win/unique_handle.h"

namespace tessary::win {

struct RegKeyTraits {
  using Handle = HKEY;
  static Handle invalid() { return nullptr; }
  static void close(Handle h) { RegCloseKey(h); }
};
using RegKey = UniqueHandle<RegKeyTraits>;

}  // namespace tessary::win
