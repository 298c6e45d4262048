// What a Windows bitmap, TIFF, icon, PNG, WebP, GIF or HEIC file says about its own pictures, read from its bytes before any decoder
// sees them, so an absurd or looping file is refused cheaply. Pure functions over a byte span: no windows.h, no
// allocation beyond a small bounded list, so a fuzzer can call them directly.
//
// The checks refuse only what they are sure of (a declared size over kMaxPixels, a directory that loops or
// lies outside the file, too many icon entries); anything else they cannot make sense of is left to the
// decoder, which gives its own reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "base/message.h"

namespace tessary::decode {

// Entries an icon may list; real icons hold a handful (16 to 256 pixels, a few colour depths).
inline constexpr std::size_t kMaxIconEntries = 256;
// Directories (IFDs) followed along a TIFF's chain before it counts as a loop.
inline constexpr std::size_t kMaxTiffDirectories = 1024;
// Tiles a HEIC grid may have: a phone's 12-megapixel photo is 48 tiles of 512 x 512, a 64-megapixel one 256; each
// tile is a picture of its own to the decoder, so a grid of tens of thousands of tiny ones costs time out of all
// proportion to its pixels.
inline constexpr std::size_t kMaxHeicTiles = 4096;

struct HeaderCheck {
  enum class Verdict {
    Unchecked,  // the structure could not be read far enough: the decoder decides
    Fits,       // width x height, within kMaxPixels
    TooLarge,   // width x height is over kMaxPixels (or the tiles of a TIFF are)
    Refused,    // the structure is unusable: reason says why
  };
  Verdict verdict = Verdict::Unchecked;
  std::uint64_t width = 0, height = 0;  // Fits, TooLarge: the declared size
  std::optional<Message> reason;        // Refused: a sentence, e.g. "Its first directory points to itself."
  std::size_t icon_entry = 0;           // icons, Fits: the picture to decode (largest, then most colours)
  std::size_t tiles = 0;                // HEIF (HEIC, AVIF): the most tiles any of its grids has, 0 without grids
};

// The info header of a Windows bitmap file (BITMAPCOREHEADER or BITMAPINFOHEADER and its successors); a
// bottom-up or top-down height alike.
HeaderCheck check_bitmap_header(std::span<const std::uint8_t> file);

// The first directory (IFD) of a TIFF file: ImageWidth and ImageLength, TileWidth and TileLength; the chain of
// directories must stay inside the file and must not loop.
HeaderCheck check_tiff_header(std::span<const std::uint8_t> file);

// An icon's directory and the header of every picture it lists (a DIB's BITMAPINFOHEADER, whose height counts
// the colour and the mask rows, or a PNG's IHDR). The largest picture is chosen; among pictures of that size
// the one with the most bits per pixel; among those the first. Refused: more than kMaxIconEntries entries, or
// an entry whose picture starts outside the file. TooLarge: any entry over kMaxPixels (its size is reported).
HeaderCheck check_icon_header(std::span<const std::uint8_t> file);

// A WebP file's RIFF header and its chunks up to the picture: a still picture's size from its VP8 or VP8L
// bitstream's header (or the VP8X header before it), an animation's canvas from its VP8X header and its first
// frame (ANMF) within it. Refused: a frame outside the canvas.
HeaderCheck check_webp_header(std::span<const std::uint8_t> file);

// A GIF's logical screen and its first frame's image descriptor, found by following the blocks before it: the
// picture is the screen widened to that frame where it reaches past it (as gif_decode reads it).
HeaderCheck check_gif_header(std::span<const std::uint8_t> file);

// A PNG's signature and its first chunk, which must be the header (IHDR) with the width and height.
HeaderCheck check_png_header(std::span<const std::uint8_t> file);

// A HEIC/HEIF file's boxes (an AVIF file's too: the same container) up to its primary picture: the primary item (pitm), its size (its ispe property) and,
// when it is a grid, the grid's own size in its data (in the idat box or in the file, as iloc places it). Refused:
// a grid whose size differs from its declared one, or any grid (the primary or its alpha) of more than
// kMaxHeicTiles tiles. TooLarge: either size over kMaxPixels. Its tiles are reported whatever the verdict.
HeaderCheck check_heic_header(std::span<const std::uint8_t> file);

}  // namespace tessary::decode
