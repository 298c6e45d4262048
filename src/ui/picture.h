// What a picture box holds: a raster picture, or a metafile, which is drawn as vectors and cannot be turned into
// pixels for processing. A raster picture opened from a file is kept only at the source size (320x480, averaged
// while it is decoded) beside its own size; one made from a surface is kept as it is.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "pipeline/image.h"
#include "win/gdi.h"

namespace tessary::ui {

class Picture {
 public:
  Picture() = default;
  explicit Picture(pipeline::Image image) : image_(std::move(image)), size_(image_.size()) {}

  // Loads a picture file, its decoder chosen by the extension (jpg, jpeg, bmp, tif, tiff, ico, emf, wmf).
  static Picture load_file(const std::wstring& path);
  // A built-in JPEG picture carried by the program as an RCDATA resource.
  static Picture load_resource(int id);
  // A picture that has no file (a pasted bitmap): kept at the source size like an opened file, its full-size
  // pixels beside for region().
  static Picture from_full_size(pipeline::Image full);

  bool empty() const { return image_.empty() && !metafile_; }
  bool is_metafile() const { return static_cast<bool>(metafile_); }
  // The picture's own size: a raster picture opened from a file reports the file's size (upright), not that
  // of its kept pixels.
  pipeline::Size size() const { return size_; }
  int width() const { return size().width; }
  int height() const { return size().height; }

  // The raster picture's pixels (empty for a metafile or an empty picture); for a file, normalised.
  const pipeline::Image& image() const { return image_; }
  pipeline::Image& image() { return image_; }

  // The pixels for processing; a metafile cannot be converted and raises the conversion error.
  const pipeline::Image& pixels() const;

  // A region of the full-size upright picture (its own pixels, right and bottom exclusive) averaged to target
  // with the area-average filter: for an opened file, decoded again from the file; for a pasted bitmap, from its
  // full-size pixels; otherwise from the kept pixels. A metafile raises the conversion error.
  pipeline::Image region(const pipeline::Rect& region, pipeline::Size target) const;

  // Draws the picture stretched over dest (halftone filtering for pixels).
  void draw(HDC dc, const RECT& dest) const;

 private:
  pipeline::Image image_;
  pipeline::Size size_{};  // the picture's own size: its pixels', or the file's when they were normalised from it
  win::EnhMetafile metafile_;
  std::wstring path_;                                // the file a raster picture was opened from
  std::shared_ptr<const pipeline::Image> full_size_;  // a pasted bitmap's own pixels
};

// Draws pixels stretched over dest with halftone filtering.
void draw_image(HDC dc, const RECT& dest, const pipeline::Image& image);

// Reads an enhanced (.emf) or Windows (.wmf, plain or placeable) metafile.
win::EnhMetafile load_metafile(const std::wstring& path, bool enhanced);

}  // namespace tessary::ui
