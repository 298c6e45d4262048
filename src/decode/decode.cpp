// Outside pictures go to the calling thread's decoder service; pictures are turned upright here.
#include "decode/decode.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "decode/decoder_service.h"

namespace tessary::decode {

NormalisedPicture decode_normalised(const std::wstring& path, PictureFormat format, Size target,
                                    PictureRegion region) {
  // With no bytes in the request, the decoder side opens path itself and lets the file's first
  // bytes override format. Want::Average never draws, so a metafile ends in
  // metafile_conversion_error.
  return DecoderService::for_this_thread().decode({format, path, std::nullopt, DecodeRequest::Want::Average, target,
                                                   region});
}

NormalisedPicture decode_normalised_region(const std::wstring& path, PictureFormat format, Rect region, Size target) {
  return decode_normalised(path, format, target, {PictureRegion::Kind::Given, region});
}

NormalisedPicture decode_normalised_bytes(std::span<const std::uint8_t> bytes, PictureFormat format,
                                          const std::wstring& name, Size target, PictureRegion region) {
  // Because bytes are present, name fills the path field only as a label for messages and is not
  // opened.
  return DecoderService::for_this_thread().decode({format, name, bytes, DecodeRequest::Want::Average, target, region});
}

NormalisedPicture decode_clipboard_picture(const std::wstring& path, Size target) {
  // Dib only fills the field: which format the bytes are in is settled when the clipboard is read,
  // and the answer's pasted_format tells it.
  DecodeRequest request{PictureFormat::Dib, path, std::nullopt, DecodeRequest::Want::Average, target};
  request.from_clipboard = true;
  return DecoderService::for_this_thread().decode(request);
}

NormalisedPicture decode_or_draw_file(const std::wstring& path, PictureFormat format, Size target, Size shown) {
  // Only one of the two sizes is used: target when the picture is averaged, shown when it is
  // drawn.
  return DecoderService::for_this_thread().decode(
      {format, path, std::nullopt, DecodeRequest::Want::AverageOrDraw, target, {}, shown});
}

NormalisedPicture find_subject_file(const std::wstring& path, PictureFormat format) {
  // The 1 x 1 target is a filler, since a Subject request returns before its target is looked at.
  return DecoderService::for_this_thread().decode(
      {format, path, std::nullopt, DecodeRequest::Want::Subject, {1, 1}, {}});
}

Image apply_orientation(Image picture, int orientation) {
  const std::int32_t w = picture.width(), h = picture.height();
  switch (orientation) {
    case 2:  // mirrored left-right
      for (std::int32_t y = 0; y < h; ++y) std::reverse(picture.row(y), picture.row(y) + w);
      return picture;
    case 3:  // turned 180 degrees
      // Reversing the pixels as one run flips the row order and each row together; this relies on
      // rows lying end to end with no padding.
      std::reverse(picture.data(), picture.data() + static_cast<size_t>(w) * static_cast<size_t>(h));
      return picture;
    case 4:  // mirrored top-bottom
      // Stopping at h / 2 keeps rows from being swapped back; with h = 5, rows 0-4 and 1-3 change
      // places and row 2 stays.
      for (std::int32_t y = 0; y < h / 2; ++y) std::swap_ranges(picture.row(y), picture.row(y) + w, picture.row(h - 1 - y));
      return picture;
    case 5:
    case 6:
    case 7:
    case 8: {
      // Width and height change places. Output pixel (x, y) comes from source index origin + x*step_x +
      // y*step_y: 5 transposed (source (y, x)), 6 turned clockwise (source (y, h-1-x)), 7 transversed
      // (source (w-1-y, h-1-x)), 8 turned anticlockwise (source (w-1-y, x)).
      const std::ptrdiff_t row = w;
      const bool from_bottom = orientation == 6 || orientation == 7;
      const bool from_right = orientation == 7 || orientation == 8;
      // For w = 3, h = 2 and orientation 6, origin is 3, step_x -3 and step_y 1, so the output
      // rows read source indexes 3 0, 4 1 and 5 2.
      const std::ptrdiff_t origin = (from_bottom ? (h - 1) * row : 0) + (from_right ? w - 1 : 0);
      const std::ptrdiff_t step_x = from_bottom ? -row : row;
      const std::ptrdiff_t step_y = from_right ? -1 : 1;
      Image turned(h, w);
      const Pixel* in = picture.data();
      for (std::int32_t y = 0; y < w; ++y) {
        Pixel* out = turned.row(y);
        const Pixel* source = in + origin + y * step_y;
        for (std::int32_t x = 0; x < h; ++x) out[x] = source[x * step_x];
      }
      return turned;
    }
    default:
      return picture;
  }
}

}  // namespace tessary::decode
