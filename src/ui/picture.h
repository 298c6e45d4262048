// What a picture box holds: a raster picture decoded to pixels at its full size, or a metafile, which is
// drawn as vectors and cannot be turned into pixels for processing.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>
#include <string>

#include "pipeline/image.h"
#include "ui/handles.h"

namespace tessary::ui {

class Picture {
 public:
  Picture() = default;
  explicit Picture(pipeline::Image image) : image_(std::move(image)) {}

  // Loads a picture file, its decoder chosen by the extension (jpg, jpeg, bmp, tif, tiff, ico, emf, wmf).
  static Picture load_file(const std::wstring& path);
  // A built-in JPEG picture carried by the program as an RCDATA resource.
  static Picture load_resource(int id);

  bool empty() const { return image_.empty() && !metafile_; }
  bool is_metafile() const { return static_cast<bool>(metafile_); }
  int width() const { return is_metafile() ? metafile_size_.cx : image_.width(); }
  int height() const { return is_metafile() ? metafile_size_.cy : image_.height(); }

  // The raster picture (empty for a metafile or an empty picture).
  const pipeline::Image& image() const { return image_; }
  pipeline::Image& image() { return image_; }

  // The pixels for processing; a metafile cannot be converted and raises the conversion error.
  const pipeline::Image& pixels() const;

  // Draws the picture stretched over dest (halftone filtering for pixels).
  void draw(HDC dc, const RECT& dest) const;

 private:
  pipeline::Image image_;
  EnhMetafile metafile_;
  SIZE metafile_size_{};
};

// Draws pixels stretched over dest with halftone filtering.
void draw_image(HDC dc, const RECT& dest, const pipeline::Image& image);

// Reads an enhanced (.emf) or Windows (.wmf, plain or placeable) metafile.
EnhMetafile load_metafile(const std::wstring& path, bool enhanced);

}  // namespace tessary::ui
