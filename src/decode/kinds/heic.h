// Reading HEIC/HEIF pictures (as phones save them) with the linked libheif over libde265: the primary picture,
// turned and mirrored as its irot and imir properties say, a grid's tiles assembled, alpha laid over white. No
// system code: the file's bytes are in memory.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "decode/kinds/kind.h"
#include "decode/pixel_sink.h"

namespace tessary::decode {

// A picture decoded whole by libheif: libheif holds it in its planes while the sink holds a copy; for a picture
// not read from its RGB planes (a grey one) libheif makes an interleaved copy too, up to four bytes a pixel. A
// picture coded in one piece (and a grid that is not read in tiles) is read up to this size, which keeps all three
// within the decoder process's memory; so is a grid's row of tiles, held decoded at once. A grid read in tiles
// goes up to the general limit (phones' largest photos, 200 megapixels, are grids of 512 x 512 tiles).
inline constexpr std::uint64_t kMaxHeicPixels = 64'000'000;

// Tiles a HEIC grid may have: a phone's 12-megapixel photo is 48 tiles of 512 x 512, a 64-megapixel one 256; each
// tile is a picture of its own to the decoder, so a grid of tens of thousands of tiny ones costs time out of all
// proportion to its pixels.
inline constexpr std::size_t kMaxHeicTiles = 4096;

// Reads the HEIC/HEIF picture in file (name stands for it in messages) and hands its pixels to sink as 0x00RRGGBB
// in bands: a grid without a crop (clap) or an alpha picture of its own a row of tiles at a time, each tile decoded
// alone by libheif, with its irot and imir as the orientation given to the sink; any other picture decoded whole
// by libheif, orientation 1 (libheif has already turned it). The colours are libheif's own conversion from its
// YCbCr (as heif-convert gives them), then converted to sRGB band by band (colour_profile.h) from the ICC profile
// in its colr box, or else from the primaries and transfer of its nclx colr box; without either, taken as sRGB.
// Refusals, each an Error naming the file: a declared size check_declared_size refuses; a picture decoded whole
// over kMaxHeicPixels; a grid's tile of another size than the first, tiles that do not cover the grid, a row of
// tiles over kMaxHeicPixels; a file that ends early; damaged data; a coding libheif cannot decode here (AVIF, for one).
void heic_decode(std::span<const std::uint8_t> file, const std::wstring& name, PixelSink& sink);


// A HEIC/HEIF file's boxes up to its primary picture: the primary item (pitm), its size (its ispe property) and,
// when it is a grid, the grid's own size in its data (in the idat box or in the file, as iloc places it). Refused:
// a grid whose size differs from its declared one, or any grid (the primary or its alpha) of more than
// kMaxHeicTiles tiles. TooLarge: either size over kMaxPixels.
HeaderCheck check_heic_header(std::span<const std::uint8_t> file);

}  // namespace tessary::decode
