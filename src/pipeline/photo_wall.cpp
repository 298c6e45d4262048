#include "pipeline/photo_wall.h"

#include <windows.h>

#include "pipeline/bmp.h"
#include "pipeline/text.h"
#include "product/brand.h"

namespace tessary::pipeline {

bool is_source_size(const Image& picture) { return picture.size() == kSourceSize; }

void ensure_size(Image& surface, Size size) {
  if (surface.size() != size) surface = Image(size.width, size.height);
}

Image through_scratch_file(const std::wstring& program_folder, const Image& picture) {
  const std::wstring scratch = program_folder + kScratchFileName;
  write_bmp_file(scratch, picture, Durability::NotFlushed);
  return read_bmp_file(scratch);
}

void remove_scratch_file(const std::wstring& program_folder) {
  const std::wstring scratch = program_folder + kScratchFileName;
  if (GetFileAttributesW(scratch.c_str()) != INVALID_FILE_ATTRIBUTES) DeleteFileW(scratch.c_str());
}

Image read_header_picture(const std::wstring& program_folder) {
  return read_bmp_file(program_folder + kHeaderFileName);
}

void compose_tall(const Image& source, const Image& logo, Image& tall) {
  ensure_size(tall, kTallSize);
  copy_rect(source, whole(kSourceSize), tall, kPlacePicture);
  fill_pattern(tall, kHeaderStrip, logo);
}

void split(const Image& tall, Image& top, Image& strip) {
  ensure_size(top, kTopSize);
  ensure_size(strip, kStripSize);
  copy_rect(tall, kTopPiece, top, whole(kTopSize));
  copy_rect(tall, kBottomStrip, strip, whole(kStripSize));
}

void stamp_badges(Image& top, const Image& certified, const Image& brand) {
  copy_rect(certified, whole(kCertifiedBadgeSize), top, kCertifiedBadgeRect);
  copy_rect(brand, whole(kBrandBadgeSize), top, kBrandBadgeRect);
}

void write_watermark(Image& strip, std::wstring_view line1, std::wstring_view line2) {
  const TextLine lines[] = {{kWatermarkLine1, line1}, {kWatermarkLine2, line2}};
  draw_text(strip, lines, kWatermarkColour);
}

void split_and_stamp(const Image& tall, const Badges* badges, Image& top, Image& strip) {
  split(tall, top, strip);
  if (badges != nullptr) stamp_badges(top, badges->certified, badges->brand);
  write_watermark(strip, brand::kChineseName, brand::kWebHost);
}

void cut_tiles(const Image& strip, std::span<Image* const, kTileCount> tiles) {
  for (int k = 1; k <= kTileCount; ++k) {
    Image& tile = *tiles[static_cast<size_t>(k - 1)];
    ensure_size(tile, kTileSize);
    copy_rect(strip, tile_rect(k), tile, whole(kTileSize));
  }
}

void cut_tiles(const Image& strip, std::span<Image, kTileCount> tiles) {
  std::array<Image*, kTileCount> surfaces{};
  for (size_t i = 0; i < surfaces.size(); ++i) surfaces[i] = &tiles[i];
  cut_tiles(strip, surfaces);
}

std::array<const Image*, kTileCount> WallPieces::tile_pointers() const {
  std::array<const Image*, kTileCount> pointers{};
  for (size_t i = 0; i < pointers.size(); ++i) pointers[i] = &tiles[i];
  return pointers;
}

WallPieces make_photo_wall(const Image& source, const Image& logo, const Badges* badges) {
  WallPieces pieces;
  Image strip;
  {
    Image tall;
    compose_tall(source, logo, tall);
    split_and_stamp(tall, badges, pieces.top, strip);
  }
  cut_tiles(strip, pieces.tiles);
  return pieces;
}

}  // namespace tessary::pipeline
