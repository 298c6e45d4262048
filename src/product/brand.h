// The brand as the program shows it: the one place of its names.
#pragma once

#include "build_config.h"

namespace tessary::brand {
inline constexpr const auto& kLatinName = config::kProductName;  // CMake's project name
inline constexpr wchar_t kChineseName[] = L"汐镶格";
inline constexpr const wchar_t* kWebHost = config::kWebHost;
// The community groups named in the notice at the top of the window.
inline constexpr wchar_t kCommunityGroups[] = L"一群 612358746  二群 623470915";
}  // namespace tessary::brand
