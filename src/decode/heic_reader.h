// Reading HEIC/HEIF pictures (as phones save them) with the linked libheif over libde265: the primary picture,
// turned and mirrored as its irot and imir properties say, a grid's tiles assembled, alpha laid over white. No
// system code: the file's bytes are in memory.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "decode/pixel_sink.h"

namespace tessary::decode {

// libheif holds the decoded picture in its planes while the sink holds a copy; for a picture not read from its
// RGB planes (a grey one) libheif makes an interleaved copy too, up to four bytes a pixel. HEIC pictures are read
// up to this size, which keeps all three within the decoder process's memory. Phones' largest photos are 48
// megapixels.
inline constexpr std::uint64_t kMaxHeicPixels = 64'000'000;

// Reads the HEIC/HEIF picture in file (name stands for it in messages) and hands its pixels to sink as 0x00RRGGBB
// in bands, orientation 1 (libheif has already turned it). The colours are libheif's own conversion from its
// YCbCr (as heif-convert gives them), then converted to sRGB band by band (colour_profile.h) from the ICC profile
// in its colr box, or else from the primaries and transfer of its nclx colr box; without either, taken as sRGB.
// Refusals, each an Error naming the file: a declared size check_declared_size refuses; a picture over
// kMaxHeicPixels; a file that ends early; damaged data; a coding libheif cannot decode here (AVIF, for one).
void heic_decode(std::span<const std::uint8_t> file, const std::wstring& name, PixelSink& sink);

}  // namespace tessary::decode
