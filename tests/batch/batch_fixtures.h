// Pictures, program folders and set files for the batch tests.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "base/files.h"
#include "pipeline/bmp.h"
#include "pixels/image.h"
#include "pipeline/output_set.h"
#include "support/temp_folder.h"
#include "product/built_in_ids.h"

namespace tessary::test {

// Every pixel differs from its neighbours in every channel, so a shift, a flip or a channel swap shows.
inline tessary::Image batch_pattern(std::int32_t width, std::int32_t height, unsigned seed = 0) {
  tessary::Image image(width, height);
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x)
      image.at(x, y) = tessary::rgb((x * 7 + seed) & 0xFF, (y * 5 + seed) & 0xFF, ((x + y) * 3) & 0xFF);
  return image;
}

// The bytes of one of the program's built-in JPEG pictures (the test carries the program's resources).
inline std::string built_in_jpeg(int id) {
  const HMODULE module = GetModuleHandleW(nullptr);
  const HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(id), RT_RCDATA);
  const HGLOBAL loaded = resource != nullptr ? LoadResource(module, resource) : nullptr;
  const char* bytes = loaded != nullptr ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  EXPECT_NE(bytes, nullptr) << "built-in picture " << id;
  return bytes ? std::string(bytes, SizeofResource(module, resource)) : std::string();
}

// A real 88x49 JPEG: the placeholder the window starts with.
inline void write_placeholder_jpeg(const std::wstring& path) { write_file(path, built_in_jpeg(IDR_PLACEHOLDER)); }

// The start of a JPEG picture followed by nonsense.
inline void write_damaged_jpeg(const std::wstring& path) {
  std::string bytes = built_in_jpeg(IDR_PLACEHOLDER).substr(0, 200);
  bytes.append(300, '\x5A');
  write_file(path, bytes);
}

// A 32x16 header pattern that is not symmetric in either direction.
inline tessary::Image test_logo() { return batch_pattern(32, 16, 99); }

inline std::vector<std::wstring> set_file_names() {
  std::vector<std::wstring> names{pipeline::kTopFileName};
  for (int k = 1; k <= pipeline::kTileCount; ++k) names.push_back(pipeline::tile_file_name(k));
  return names;
}

// A program folder of the test's own holding logo.bmp, with the built-in badges loaded.
inline batch::Setup batch_setup(const TempFolder& program, int workers = 4) {
  pipeline::write_bmp_file(program.path(L"logo.bmp"), test_logo());
  batch::Setup setup;
  setup.program_folder = program.folder();
  setup.workers = workers;
  batch::load_built_in_badges(setup);
  return setup;
}

}  // namespace tessary::test
