// Reading GIF pictures with the linked giflib: the first frame of the file. No system code: the file's bytes are
// in memory.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "decode/kinds/kind.h"
#include "decode/pixel_sink.h"

namespace tessary::decode {

// Reads the first frame of the GIF in file (name stands for it in messages) and hands its pixels to sink as
// 0x00RRGGBB, top row first, orientation 1, as browsers show a GIF's first frame: the picture is the logical
// screen (a screen of no pixels takes the frame's extent), the frame clipped to it; the screen's pixels the frame
// does not cover, and the frame's pixels of its transparent colour (from the graphic control extension before the
// frame), are transparent, laid over white; without a colour table the indices are grey levels. Nothing after
// the first frame is read, however many frames follow, nor a plain frame's rows below the screen. A plain frame
// is decoded a band at a time; an interlaced one into one band of the whole picture. Refusals, each an Error
// naming the file: no GIF signature; a size check_declared_size refuses, of the screen or of the frame itself
// (before anything is allocated); a file that ends early or holds no frame; damaged data (giflib's own words in
// brackets).
void gif_decode(std::span<const std::uint8_t> file, const std::wstring& name, PixelSink& sink);


// A GIF's logical screen and its first frame's image descriptor, found by following the blocks before it: the
// picture is the screen (as gif_decode reads it; a screen of no pixels takes the frame's extent), and a frame
// over the limit is refused by its own size.
HeaderCheck check_gif_header(std::span<const std::uint8_t> file);

}  // namespace tessary::decode
