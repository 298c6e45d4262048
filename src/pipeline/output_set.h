// The nine files of a photo-wall set, in the order they are written. Whatever the ".jpg" says, each holds a
// Windows bitmap.
#pragma once

#include <string>

namespace tessary::pipeline {

inline constexpr wchar_t kTopFileName[] = L"top.jpg";

// "bottom1.jpg" to "bottom8.jpg" for tiles 1 to 8.
inline std::wstring tile_file_name(int k) { return L"bottom" + std::to_wstring(k) + L".jpg"; }

}  // namespace tessary::pipeline
