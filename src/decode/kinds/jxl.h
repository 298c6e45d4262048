// Reading JPEG XL pictures with the linked libjxl: lossy and lossless, a JPEG recompressed into JPEG XL (decoded
// to pixels like any other), alpha laid over white, 16-bit and floating-point samples brought to 8 bits, an
// animation's first frame. No system code: the file's bytes are in memory.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "decode/kinds/kind.h"
#include "decode/pixel_sink.h"

namespace tessary::decode {

// libjxl holds a frame's data whole while it decodes it, besides the bands in hand: measured under Wine, some 14
// bytes a pixel for a lossy RGB picture of 12 or 48 megapixels, 21 for a lossless one (its samples are kept as
// 32-bit numbers). JPEG XL pictures are read up to these many samples (colour or grey channels and extra ones,
// alpha among them, counted alike), which keeps the decoder process within its memory: a lossy picture of 50
// megapixels of RGB (a camera's largest, 48, took 782 MB), a lossless one of 33 (954 MB with its 167 MB file). A
// picture in its own colours is taken as lossless, a lossy (XYB) one as lossy.
inline constexpr std::uint64_t kMaxJxlLossySamples = 150'000'000;
inline constexpr std::uint64_t kMaxJxlLosslessSamples = 100'000'000;

// Reads the JPEG XL picture in file (a bare codestream or the ISO container; name stands for it in messages) and
// hands its pixels to sink as 0x00RRGGBB in bands of rows, with the orientation its header declares (the sink
// turns it). libjxl calls the reader back with the rows of each group as its threads finish them, in any order;
// the reader gathers them into bands and hands each band on as soon as it and every band above it are complete,
// so only the bands still being filled are held. The colours: a lossy (XYB) picture is decoded by libjxl straight
// to sRGB; any other is converted to sRGB band by band (colour_profile.h) from the ICC profile libjxl gives for its
// pixels (the embedded one, or one made from the colour encoding the header declares), nothing done when that is
// sRGB. Refusals, each an Error naming the file: a declared size check_declared_size refuses; more than
// more samples than
// kMaxJxlLossySamples or kMaxJxlLosslessSamples; a file that ends early; damaged data.
void jxl_decode(std::span<const std::uint8_t> file, const std::wstring& name, PixelSink& sink);

}  // namespace tessary::decode
