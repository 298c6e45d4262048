// The road of one picture, from the normalised source to the nine pieces, as functions over surfaces: prepare
// the tall picture, split it (badges when asked, the watermark), cut the tiles. The window's Process command
// runs the steps one by one on its boxes' surfaces, the boxes carrying each step's result to the next;
// make_photo_wall chains them in memory for a caller without boxes. Saving the pieces is write_output_set
// (output_set.h). The sizes and rectangles are those of wall_geometry.h.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "base/image.h"
#include "pipeline/wall_geometry.h"

namespace tessary::pipeline {

// The files of the program folder that the road reads and writes.
inline constexpr wchar_t kHeaderFileName[] = L"logo.bmp";   // the header strip's pattern, supplied beside the program
inline constexpr wchar_t kScratchFileName[] = L"temp.bmp";  // the normalised picture on its way to the source box

// True for a picture of exactly 320x480, the one size that is used without asking.
bool is_source_size(const Image& picture);

// A box that has no surface yet gets a white one of its own size; a surface of that size is kept as it is.
void ensure_size(Image& surface, Size size);

// --- Preparing the tall picture ---

// The picture written to the scratch file in the program folder as a Windows bitmap and read back from it
// (the errors of write_bmp_file and read_bmp_file). The file stays until remove_scratch_file.
Image through_scratch_file(const std::wstring& program_folder, const Image& picture);

// Deletes the scratch file when it is there: the end of a Process run that got that far.
void remove_scratch_file(const std::wstring& program_folder);

// The header strip's pattern, logo.bmp in the program folder; only a Windows bitmap is accepted
// (read_bmp_file's errors).
Image read_header_picture(const std::wstring& program_folder);

// The tall picture: the source picture below the header strip, the strip filled with logo as a pattern
// anchored at the tall picture's origin, unscaled (a 32x16 logo repeats 10 times across and 5 down; a 400x100
// logo shows only its top-left 320x80).
void compose_tall(const Image& source, const Image& logo, Image& tall);

// --- The split step ---

// The two badges stamped on the top piece.
struct Badges {
  const Image& certified;  // kCertifiedBadgeSize
  const Image& brand;      // kBrandBadgeSize
};

// The tall picture's top piece and bottom strip.
void split(const Image& tall, Image& top, Image& strip);

// The two badges, copied opaquely onto the top piece, certified badge first.
void stamp_badges(Image& top, const Image& certified, const Image& brand);

// The two-line red watermark in the lower right corner of the strip (inside tile 8): line 1 at
// kWatermarkLine1, line 2 at kWatermarkLine2, transparent background, cut off at the strip's edge.
void write_watermark(Image& strip, std::wstring_view line1, std::wstring_view line2);

// The whole split step: split, the badges stamped on the top piece unless badges is null, then the brand's
// watermark on the strip (its Chinese name, then its web host).
void split_and_stamp(const Image& tall, const Badges* badges, Image& top, Image& strip);

// --- The tile step ---

// Tiles 1 to 8 of the strip, in order, into the given surfaces.
void cut_tiles(const Image& strip, std::span<Image* const, kTileCount> tiles);
void cut_tiles(const Image& strip, std::span<Image, kTileCount> tiles);

// --- The steps chained ---

// The nine pieces of a photo wall.
struct WallPieces {
  Image top;                            // kTopSize
  std::array<Image, kTileCount> tiles;  // kTileSize each, tile 1 first

  // The tiles as write_output_set takes them.
  std::array<const Image*, kTileCount> tile_pointers() const;
};

// From a 320x480 source picture (normalised already) and the header's pattern: compose_tall, split_and_stamp
// and cut_tiles, as the Process command runs them.
WallPieces make_photo_wall(const Image& source, const Image& logo, const Badges* badges);

}  // namespace tessary::pipeline
