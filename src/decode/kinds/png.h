// Reading PNG pictures with the linked libpng, band by band into a pixel sink. No system code: the file's bytes
// are in memory.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "decode/kinds/kind.h"
#include "decode/pixel_sink.h"

namespace tessary::decode {

// Reads the PNG picture in file (name stands for it in messages) and hands its pixels to sink as 0x00RRGGBB,
// top row first, orientation 1. Every colour type and bit depth is read: grey of 1, 2 and 4 bits spread over
// 0-255, palettes (with their tRNS transparency), 16-bit samples brought to 8 bits rounded to nearest
// ((x * 255 + 32767) / 65535), alpha (or tRNS) laid over white as lay_over_white does. Gamma, colour profiles and
// significant-bit chunks are not applied (the stored samples are the pixels). A non-interlaced picture is decoded
// a band at a time into the sink; an interlaced (Adam7) one needs every row until its last pass, so it is
// decoded into one band of the whole picture (within the pixel limit).
// Refusals, each an Error naming the file: no PNG signature; a declared size check_declared_size refuses (before
// anything is allocated); a file that ends early; a bad CRC or damaged data in a critical chunk; anything else
// libpng refuses (its own words in brackets).
void png_decode(std::span<const std::uint8_t> file, const std::wstring& name, PixelSink& sink);


// Whether a PNG file's 8-byte signature stands at byte `at` of file (an icon's PNG pictures too).
bool png_signature_at(std::span<const std::uint8_t> file, std::uint64_t at);

// A PNG's signature and its first chunk, which must be the header (IHDR) with the width and height.
HeaderCheck check_png_header(std::span<const std::uint8_t> file);

}  // namespace tessary::decode
