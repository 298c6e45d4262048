// What the decoder service (decoder_service.h) and its decoder process (decoder_child.h) agree on besides the
// exchange itself: the process's limits and the switch that starts one.
#pragma once

#include <cstdint>

#include "pixels/image.h"

namespace tessary::decode {

// Enough for the largest picture the program takes in, held whole at 32 bits per pixel by a decoder that cannot
// stream it, plus the program, the decoder's own buffers and a band of rows.
inline constexpr std::uint64_t kDecoderMemoryLimit = kMaxPixels * 4 + 128ull * 1024 * 1024;
// The largest picture decodes in a few seconds under Wine on a slow machine.
inline constexpr unsigned kDecoderTimeLimitMs = 30'000;
// A metafile is drawn at the size of a box on the screen: anything slower is not a picture but a loop.
inline constexpr unsigned kMetafileTimeLimitMs = 5'000;
// Bytes handed over in memory (a pasted picture) at most: the largest picture the program takes, uncompressed.
inline constexpr std::uint64_t kMaxGivenBytes = kMaxPixels * 4 + 64 * 1024;

// The command-line switch that makes an executable a decoder process (followed by the name of its exchange).
inline constexpr wchar_t kDecoderChildSwitch[] = L"--tessary-decoder-child";

}  // namespace tessary::decode
