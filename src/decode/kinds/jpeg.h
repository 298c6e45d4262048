// Decoding JPEG files with the linked libjpeg-turbo, band by band into a pixel sink. No system code: the bytes
// come through a ByteSource.
#pragma once

#include <string>

#include "base/byte_source.h"
#include "decode/pixel_sink.h"

namespace tessary::decode {

// A progressive file is refused once it has had this many scans: ordinary files have about ten, and each scan
// is a pass over the whole picture.
inline constexpr int kMaxJpegScans = 100;

// Reads the JPEG file from bytes (name stands for it in messages) and hands its pixels to sink as 0x00RRGGBB,
// with the orientation its EXIF block gives. Decoded exactly as libjpeg's defaults do (accurate integer DCT,
// smooth upsampling, never scaled): the pixels equal djpeg's. Greyscale, YCbCr, RGB, CMYK and YCCK (Adobe's
// inverted form), baseline, progressive and arithmetic-coded files are read.
// Refusals, each an Error naming the file: a declared size the program does not take (before anything is
// allocated); 12-bit and lossless files; more than kMaxJpegScans scans; a file that ends early or whose data is
// corrupt (libjpeg itself would only warn and fill in grey); anything else libjpeg refuses.
void jpeg_decode(ByteSource& bytes, const std::wstring& name, PixelSink& sink);

}  // namespace tessary::decode
