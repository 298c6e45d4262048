// Reading JPEG XL pictures with the linked libjxl: lossy and lossless, a JPEG recompressed into JPEG XL (decoded
// to pixels like any other), alpha laid over white, 16-bit and floating-point samples brought to 8 bits, an
// animation's first frame. No system code: the file's bytes are in memory.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "decode/pixel_sink.h"

namespace tessary::decode {

// libjxl keeps a lossless (modular) picture's samples whole while it decodes, four bytes a sample, beside the
// sink's own copy; a lossy (XYB) one it decodes a group of 256 x 256 pixels at a time. A picture in its own colours
// (lossless, mostly) is read up to this many samples, colour or grey channels and extra channels (alpha among
// them) counted alike, which keeps it within the decoder process's memory: 40 megapixels of RGB, 30 of RGBA. A
// lossy picture is read up to kMaxPixels.
inline constexpr std::uint64_t kMaxJxlSamples = 120'000'000;

// Reads the JPEG XL picture in file (a bare codestream or the ISO container; name stands for it in messages) and
// hands its pixels to sink as 0x00RRGGBB in bands of rows, with the orientation its header declares (the sink
// turns it). libjxl calls the reader back with the rows of each group as its threads finish them, in any order;
// the reader gathers them into bands and hands each band on as soon as it and every band above it are complete,
// so only the bands still being filled are held. The colours: a lossy (XYB) picture is decoded by libjxl straight
// to sRGB; any other is converted to sRGB band by band (colour_profile.h) from the ICC profile libjxl gives for its
// pixels (the embedded one, or one made from the colour encoding the header declares), nothing done when that is
// sRGB. Refusals, each an Error naming the file: a declared size check_declared_size refuses; more than
// kMaxJxlSamples samples; a file that ends early; damaged data.
void jxl_decode(std::span<const std::uint8_t> file, const std::wstring& name, PixelSink& sink);

}  // namespace tessary::decode
