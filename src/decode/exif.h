// The EXIF orientation tag, read from the bytes of an APP1 block. No system code: the bytes come from outside
// and are read with every offset checked against the block's size.
#pragma once

#include <cstdint>
#include <span>

namespace tessary::decode {

// The orientation tag (274, a SHORT) of IFD0 in an APP1 block's payload ("Exif\0\0" then a TIFF header, either
// byte order), or 0 when the block is not EXIF, holds no such tag, or is cut short.
int exif_orientation(std::span<const std::uint8_t> app1);

}  // namespace tessary::decode
