// Picture files the program opens, decoded to pixels. No window code: the Open command
// and the console tools use the same functions.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pipeline/error.h"
#include "pipeline/image.h"
#include "pipeline/picture_kinds.h"

namespace tessary::pipeline {

// Decodes the first picture of the file (for an icon, its largest picture with the most colours) with the
// decoder for format, chosen by the format and not by the content, so a PNG named .jpg is refused: JPEG with the
// linked libjpeg-turbo (jpeg_decode.h), the other kinds with the system's imaging component (wic_decode.h). The
// result is 0x00RRGGBB:
// pictures with an alpha channel (icons, TIFF with alpha) are laid over white; a Windows bitmap's fourth byte
// is ignored. JPEG and TIFF pictures are turned upright as their EXIF orientation tag says.
// Errors: a file that cannot be opened -> file_open_error (the path and the system's reason); a damaged,
// truncated, empty or other-format file -> Error naming the file and the decoder's reason; a declared size of more
// than kMaxPixels pixels -> Error before anything is allocated; Metafile -> metafile_conversion_error().
Image decode_picture_file(const std::wstring& path, PictureFormat format);

// The same for a picture file held in memory (the program's built-in pictures); name stands for it in messages.
Image decode_picture_memory(std::span<const std::uint8_t> bytes, PictureFormat format,
                            const std::wstring& name = L"(built-in picture)");

// A picture brought to the source size while it is decoded: what the Open command keeps.
struct NormalisedPicture {
  Size size;     // the picture's own size, upright (after its EXIF orientation)
  Image pixels;  // the picture normalised to the target size
};

// Exactly normalise(decode_picture_file(path, format), target.width, target.height), with the same errors, but
// the full-size picture is never held: the decoder's pixels are laid over white or have their fourth byte
// cleared and are averaged a band of rows at a time, and only the small result is turned upright. Windows
// bitmaps, TIFF pictures and icons are decoded in a child process with hard limits (isolated_decode.h).
NormalisedPicture decode_normalised(const std::wstring& path, PictureFormat format, Size target = {320, 480});

// Exactly normalise_region(decode_picture_file(path, format), region, target): a region of the upright picture
// (as largest_frame and the frame give it) averaged to target, the full-size picture never held. Throws Error
// when region is not inside the picture, besides the errors of decode_normalised.
NormalisedPicture decode_normalised_region(const std::wstring& path, PictureFormat format, Rect region,
                                           Size target = {320, 480});

// The same with the region chosen from the upright picture's size once the decoder has read it (largest_frame
// for the batch tool's --fit crop).
NormalisedPicture decode_normalised_region(const std::wstring& path, PictureFormat format,
                                           const std::function<Rect(Size upright)>& region_for,
                                           Size target = {320, 480});

// The same for a picture file held in memory; name stands for it in messages.
NormalisedPicture decode_normalised_memory(std::span<const std::uint8_t> bytes, PictureFormat format,
                                           Size target = {320, 480},
                                           const std::wstring& name = L"(built-in picture)");

// The picture turned upright for an EXIF orientation (1 as stored, 2 mirrored left-right, 3 turned 180
// degrees, 4 mirrored top-bottom, 5 transposed, 6 turned 90 degrees clockwise, 7 transversed, 8 turned 90
// degrees anticlockwise). Other values leave it as stored. Takes the picture by value: orientations 1 to 4
// work in place on it.
Image apply_orientation(Image picture, int orientation);

}  // namespace tessary::pipeline
