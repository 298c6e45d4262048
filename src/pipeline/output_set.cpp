#include "pipeline/output_set.h"

#include "pipeline/bmp.h"
#include "pipeline/files.h"

namespace tessary::pipeline {

void write_output_set(const std::wstring& folder, const Image& top, const std::array<const Image*, kTileCount>& tiles) {
  create_folder_tree(folder);
  write_bmp_file(folder + L"\\" + kTopFileName, top);
  for (int k = 1; k <= kTileCount; ++k) write_bmp_file(folder + L"\\" + tile_file_name(k), *tiles[k - 1]);
}

}  // namespace tessary::pipeline
