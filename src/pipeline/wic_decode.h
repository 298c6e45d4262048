// Decoding picture files through the Windows imaging component (WIC) into a pixel sink.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "pipeline/picture_kinds.h"
#include "pipeline/pixel_sink.h"

namespace tessary::pipeline {

// How a refusal of WIC's reads: the picture is damaged or not of its kind (naming the file and WIC's reason),
// or the platform's "Bitmap image is not valid" (for the program's own bitmap files).
enum class WicRefusal { DamagedPicture, InvalidBitmap };

// Decodes the first picture of a Windows bitmap, TIFF or icon file (for an icon, its largest picture, and of
// those the one with the most colours, as its directory says) with WIC's decoder for format, chosen by the format
// and not by the content, and hands it to sink as 0x00RRGGBB, band by band: with keep_alpha, pictures with an
// alpha channel are laid over white; otherwise the fourth byte is cleared. TIFF pictures report their EXIF
// orientation to the sink.
// Errors: a file that cannot be opened -> file_open_error; a declared size over kMaxPixels -> Error before
// anything is allocated; any other failure -> Error as refusal says. Metafiles have no WIC decoder.
void wic_decode_file(const std::wstring& path, PictureFormat format, PixelSink& sink, bool keep_alpha,
                     WicRefusal refusal = WicRefusal::DamagedPicture);

// The same for a picture file held in memory; name stands for it in messages.
void wic_decode_memory(std::span<const std::uint8_t> bytes, const std::wstring& name, PictureFormat format,
                       PixelSink& sink, bool keep_alpha);

}  // namespace tessary::pipeline
