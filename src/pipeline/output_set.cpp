#include "pipeline/output_set.h"

#include "pipeline/bmp.h"
#include "pipeline/files.h"
#include "pipeline/jpeg_encode.h"

namespace tessary::pipeline {

void write_output_set(const std::wstring& folder, const Image& top, const std::array<const Image*, kTileCount>& tiles) {
  create_folder_tree(folder);
  write_bmp_file(folder + L"\\" + kTopFileName, top);
  for (int k = 1; k <= kTileCount; ++k) write_bmp_file(folder + L"\\" + tile_file_name(k), *tiles[k - 1]);
}

void write_output_set(const std::wstring& folder, const Image& top, const std::array<const Image*, kTileCount>& tiles,
                      OutputFormat format) {
  if (format == OutputFormat::Bitmap) {
    write_output_set(folder, top, tiles);
    return;
  }
  create_folder_tree(folder);
  write_jpeg_file(folder + L"\\" + kTopFileName, top);
  for (int k = 1; k <= kTileCount; ++k) write_jpeg_file(folder + L"\\" + tile_file_name(k), *tiles[k - 1]);
}

}  // namespace tessary::pipeline
