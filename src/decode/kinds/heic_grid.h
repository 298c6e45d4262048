// The layout of a HEIC/HEIF file's primary picture when it is a grid of tiles (as phones save their photos),
// read from the file's own boxes: libheif 1.15 has no call that names a grid's tiles. Each tile is an item of its
// own, a coded picture libheif decodes alone, so that a grid is read a row of tiles at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tessary::decode {

struct HeicGrid {
  std::uint32_t rows = 0, columns = 0;   // of tiles
  std::uint32_t width = 0, height = 0;   // the grid's picture, before its turns: the tiles' right and bottom cut off
  std::vector<std::uint32_t> tiles;      // item ids, a row at a time from the top, each row from the left
  // The grid's irot and imir properties, in the order they apply, as one EXIF orientation (1 to 8) that turns
  // the grid's picture as they do.
  int orientation = 1;
  bool cropped = false;  // it has a clap property
  bool plain_tiles = false;  // no tile has an irot, imir or clap property of its own
  // The file's image items (coded pictures and derived ones), as libheif counts them for its budget of decodes.
  std::uint64_t image_items = 0;
  // Where in the file the tiles' infe boxes carry their flags' last byte with the hidden bit (bit 0) set: libheif
  // hands out only the items that are not hidden.
  std::vector<std::uint64_t> hidden_flags;
};

// The grid of the file's primary item; nullopt when the primary item is not a grid, a tile is not a coded picture
// (hvc1, av01) but a derived one, or its boxes cannot be read here (libheif then reads or refuses the file as a
// whole). The tiles' count is the grid's rows x columns; their
// sizes are the decoder's to check.
std::optional<HeicGrid> primary_grid(std::span<const std::uint8_t> file);

// The file's primary item when it is a coded picture (hvc1, av01), as its pitm and infe boxes say: its irot and
// imir properties as one EXIF orientation (as HeicGrid's), and whether it has a clap. nullopt for a derived one (a
// grid, an iden or iovl item) or boxes that cannot be read here.
struct CodedPrimary {
  int orientation = 1;
  bool cropped = false;
};
std::optional<CodedPrimary> coded_primary(std::span<const std::uint8_t> file);

// The largest canvas among the file's derived pictures (its grid and iovl items, each width x height as its own
// data says), 0 when it has none or none can be read here. libheif makes a derived picture it decodes whole, on a
// canvas of that size, whatever its ispe says or the part of it that is shown.
std::uint64_t largest_derived_canvas(std::span<const std::uint8_t> file);

// The EXIF orientation that does what irot (angle, anticlockwise quarter turns) and imir (mirror across a
// vertical axis when true: left and right swap, as libheif reads axis 1) do, in the order given.
struct HeicTransform {
  enum Kind { Rotate, Mirror } kind;
  int value;  // quarter turns anticlockwise (Rotate); 1: left-right, 0: top-bottom (Mirror)
};
int orientation_of(std::span<const HeicTransform> transforms);

}  // namespace tessary::decode
