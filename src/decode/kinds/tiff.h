// Reading TIFF pictures with the linked libtiff, from memory, band by band into a pixel sink. No system code and
// no file access: libtiff reads the bytes through callbacks over the span.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "decode/kinds/kind.h"
#include "decode/pixel_sink.h"

namespace tessary::decode {

// Directories (IFDs) followed along a TIFF's chain before it counts as a loop.
inline constexpr std::size_t kMaxTiffDirectories = 1024;

// The most libtiff may allocate at once for this program (a strip or tile of raw or decoded data, a tag's array).
// A picture stored as one compressed strip needs that strip whole: up to the largest picture at 16 bits per
// sample with alpha would be 800 MB, so a file that large in one strip is refused.
inline constexpr std::uint64_t kMaxTiffAllocation = 256ull * 1024 * 1024;

// Reads the first picture (directory) of the TIFF file in file (name stands for it in messages) and hands its
// pixels to sink as 0x00RRGGBB, rows as stored (top row first), with the Orientation tag (1-8, as EXIF; 1 when
// absent or out of range) given to the sink, which turns the picture upright. Every layout libtiff's RGBA
// interface reads: bilevel, grey, palette, RGB, CMYK, YCbCr, CIE L*a*b*, 1 to 16 bits per sample, strips or
// tiles, contiguous or separate planes, uncompressed, CCITT, LZW, PackBits, Deflate, PixarLog, JPEG and old-style
// JPEG; 16-bit samples in either byte order rounded to 8 bits ((x + 128) / 257); alpha, associated
// (premultiplied: colour + 255 - alpha) or not (lay_over_white), laid over white, for grey, palette and colour;
// CIE L*a*b* (8 or 16 bits, one plane) turned into sRGB from the file's white (D50 by default), rounded.
// Memory: the file, the band, and one strip or tile of libtiff's at a time (bands are whole strips or rows of
// tiles); no allocation over kMaxTiffAllocation.
// Refusals, each an Error naming the file: the checks of check_tiff_header (first directory, tiles, the chain of
// directories); a declared size check_declared_size refuses; a compression or layout the program does not read
// ("is a TIFF picture of a kind this program does not read: ..."); a file that ends early or damaged data (libtiff's
// own words in brackets).
void tiff_decode(std::span<const std::uint8_t> file, const std::wstring& name, PixelSink& sink);


// The first directory (IFD) of a TIFF file: ImageWidth and ImageLength, TileWidth and TileLength; the chain of
// directories must stay inside the file and must not loop.
HeaderCheck check_tiff_header(std::span<const std::uint8_t> file);

}  // namespace tessary::decode
