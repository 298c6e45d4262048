/*
 * Composes the tall picture, splits it, and finishes both parts in memory, writing the watermark
 * before the cut so that its text can run across tiles.
 */
#include "pipeline/wall_set.h"

namespace tessary::pipeline {

std::array<const Image*, kTileCount> PhotoWall::tile_pointers() const {
  std::array<const Image*, kTileCount> pointers{};
  // These point into this wall, so they must not outlive it.
  for (size_t i = 0; i < pointers.size(); ++i) pointers[i] = &tiles[i];
  return pointers;
}

PhotoWall make_photo_wall(const Image& source, const Image& logo, const Badges* badges, std::wstring_view line1,
                          std::wstring_view line2) {
  PhotoWall wall;
  Image strip;
  {
    Image tall;
    compose_tall(source, logo, tall);
    split(tall, wall.top, strip);
  }
  if (badges != nullptr) stamp_badges(wall.top, badges->certified, badges->brand);
  write_watermark(strip, line1, line2);
  cut_tiles(strip, wall.tiles);
  return wall;
}

}  // namespace tessary::pipeline
