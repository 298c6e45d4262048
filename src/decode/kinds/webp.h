// Reading WebP pictures with the linked libwebp: lossy, lossless, with alpha, and an animation's first frame.
// No system code: the file's bytes are in memory.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "decode/kinds/kind.h"
#include "decode/pixel_sink.h"

namespace tessary::decode {

// A lossless or transparent WebP picture is decoded whole inside libwebp as well as into the sink (four bytes a
// pixel each), so it is read up to this size, which keeps both within the decoder process's memory.
inline constexpr std::uint64_t kMaxWebpLosslessPixels = 80'000'000;

// Reads the WebP picture in file (name stands for it in messages) and hands its pixels to sink as 0x00RRGGBB in
// one band of the whole picture, orientation 1. Lossy pictures are upsampled as libwebp does by default (its
// "fancy" upsampling, as dwebp and Pillow); alpha is laid over white as lay_over_white does. An animation gives
// its first frame on its canvas, the canvas outside the frame transparent (so white); only the file's bytes up to
// the end of that frame are parsed, whatever follows. Refusals, each an Error naming the file: a declared size
// check_declared_size refuses; a lossless or transparent picture over kMaxWebpLosslessPixels; a file that ends
// early; damaged data; a frame outside its canvas.
void webp_decode(std::span<const std::uint8_t> file, const std::wstring& name, PixelSink& sink);

// The bytes of file up to the end of its first animation frame (its first ANMF chunk), or all of it when it has
// none or the chunks cannot be followed that far.
std::size_t webp_through_first_frame(std::span<const std::uint8_t> file);


// A WebP file's RIFF header and its chunks up to the picture: a still picture's size from its VP8 or VP8L
// bitstream's header (or the VP8X header before it), an animation's canvas from its VP8X header and its first
// frame (ANMF) within it. Refused: a frame outside the canvas.
HeaderCheck check_webp_header(std::span<const std::uint8_t> file);

}  // namespace tessary::decode
