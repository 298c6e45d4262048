// A packed DIB, as the clipboard's CF_DIB and CF_DIBV5 hold it (its header, masks and colours, then its rows),
// made into pixels. Read only in the decoder process: the bytes come from another program.
#pragma once

#include <cstdint>
#include <span>

#include "pipeline/image.h"

namespace tessary::pipeline {

// 32-bpp rows keep their alpha, laid over white, when the header has an alpha mask or, for a plain header, when
// any fourth byte is non-zero; other depths go through GDI. Throws Error("The picture on the clipboard is not
// valid") for a header or size that does not add up.
Image image_from_dib(std::span<const std::uint8_t> dib);

}  // namespace tessary::pipeline
