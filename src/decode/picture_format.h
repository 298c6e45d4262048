// The kinds of picture the program reads, by name: one for each line of the kinds' table (kinds/kind_list.h).
// Dib is never opened from a file (it has no extension and no place in the open dialog): it is the clipboard's
// packed bitmaps (CF_DIB, CF_DIBV5); Png is also the clipboard's "PNG" format. Both are decoded in the decoder
// process like every outside picture.
#pragma once

#include <cstdint>

#include "decode/kinds/kind_list.h"

namespace tessary::decode {

enum class PictureFormat : std::int32_t {
#define TESSARY_PICTURE_FORMAT_NAME(name) name,
  TESSARY_PICTURE_KINDS(TESSARY_PICTURE_FORMAT_NAME)
#undef TESSARY_PICTURE_FORMAT_NAME
};

}  // namespace tessary::decode
