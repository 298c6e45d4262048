// The brand as the program shows it: the one place of its names.
#pragma once

#include "build_config.h"

namespace tessary::brand {
inline constexpr const auto& kLatinName = config::kProductName;  // CMake's project name
inline constexpr wchar_t kChineseName[] = L"汐镶格";
// The brand's web site: the links' host, the window's title and the watermark's second line, which has to fit
// inside the last tile at every definition beside the name above it (the layout tests draw it there). A name
// under the .test top-level domain, kept for testing and never given to anyone (RFC 2606), so no real site's
// name is in the program.
inline constexpr wchar_t kWebHost[] = L"tessary.test";
// The update server asked for the current version at start-up.
inline constexpr wchar_t kUpdateHost[] = L"update.tessary.test";
// The community groups named in the notice at the top of the window.
inline constexpr wchar_t kCommunityGroups[] = L"一群 612358746  二群 623470915";
}  // namespace tessary::brand
