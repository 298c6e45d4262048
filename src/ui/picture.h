// What a picture box holds: a raster picture, or a metafile, which is shown but cannot be turned into pixels for
// processing. A raster picture opened from a file or pasted is kept only at the source size (320x480, averaged
// in the decoder process) beside its own size; one made from a surface is kept as it is. A metafile is kept as
// the decoder process drew it at the size it is shown at.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pixels/image.h"
#include "decode/decode_request.h"
#include "decode/picture_kinds.h"

namespace tessary::ui {

class Picture {
 public:
  Picture() = default;
  explicit Picture(tessary::Image image) : image_(std::move(image)), size_(image_.size()) {}

  // Loads a picture file in the decoder process, read as the kind its bytes show (its extension, one of the
  // kinds' in decode/picture_kinds.h, decides only when they show none); a metafile is drawn there at `shown`
  // (the size of the box that shows it, in pixels).
  static Picture load_file(const std::wstring& path, tessary::Size shown = {320, 480});
  // A built-in JPEG picture carried by the program as an RCDATA resource.
  static Picture load_resource(int id);
  // A pasted picture, its bytes as the clipboard held them (format Dib or Png): read in the decoder process and
  // kept at the source size like an opened file, its bytes beside for region(). Any failure of the decoder is
  // "The picture on the clipboard is not valid", but for a picture over the size limit, which says so.
  static Picture from_pasted(std::vector<std::uint8_t> bytes, decode::PictureFormat format);
  // The picture on the clipboard, which the decoder process takes from it (decode_clipboard_picture): this
  // process never holds its bytes. They are kept in a file of the temporary folder that the decoder process
  // writes, tessary-paste-<this process>-..., which region() names as an opened file and which goes with the
  // last copy of the picture (remove_leftover_pasted_files takes those a killed run left behind). Nothing when
  // the clipboard holds no picture by the time the decoder looks. Errors: "The picture on the clipboard is not
  // valid", but for a picture over the size limit, which says so, one that needs more memory than the decoder
  // may have, which says that, and a clipboard or a temporary file that cannot be used, with the system's
  // reason.
  static std::optional<Picture> from_clipboard();

  bool empty() const { return image_.empty(); }
  bool is_metafile() const { return metafile_; }
  // The picture's own size: a raster picture opened from a file reports the file's size (upright), not that
  // of its kept pixels.
  tessary::Size size() const { return size_; }
  int width() const { return size().width; }
  int height() const { return size().height; }

  // The raster picture's pixels (empty for a metafile or an empty picture); for a file, normalised.
  const tessary::Image& image() const { return image_; }
  tessary::Image& image() { return image_; }

  // The pixels for processing; a metafile cannot be converted and raises the conversion error.
  const tessary::Image& pixels() const;

  // A region of the full-size upright picture (its own pixels, right and bottom exclusive) averaged to target
  // with the area-average filter: for an opened file or a pasted picture, decoded again from the file or the
  // pasted bytes; otherwise from the kept pixels. A metafile raises the conversion error.
  tessary::Image region(const tessary::Rect& region, tessary::Size target) const;

  // Where the picture's subject is (faces, or without faces the attention map's subject, in its own upright
  // pixels), found in the decoder process from the file or the pasted bytes; nullopt for a picture of neither
  // (a metafile, the built-in picture) or when the decoder cannot find it (the frame is then centred).
  std::optional<decode::NormalisedPicture> subject() const;

  // Draws the picture stretched over dest (halftone filtering for pixels).
  void draw(HDC dc, const RECT& dest) const;

 private:
  tessary::Image image_;
  tessary::Size size_{};  // the picture's own size: its pixels', or the file's when they were normalised from it
  bool metafile_ = false;
  std::wstring path_;                                      // the file a raster picture was opened from
  std::shared_ptr<const std::vector<std::uint8_t>> pasted_;  // a pasted picture's bytes
  decode::PictureFormat pasted_format_ = decode::PictureFormat::Dib;
  struct PastedFile;
  std::shared_ptr<const PastedFile> pasted_file_;  // the file the decoder wrote a picture on the clipboard to
};

// Deletes the files of pictures on the clipboard (Picture::from_clipboard) that runs no longer running left in
// the temporary folder (a run that was killed); those of running ones stay.
void remove_leftover_pasted_files();

// Draws pixels stretched over dest with halftone filtering.
void draw_image(HDC dc, const RECT& dest, const tessary::Image& image);

}  // namespace tessary::ui
