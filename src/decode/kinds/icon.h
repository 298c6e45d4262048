// The program's own reader of icon files: the directory read by check_icon_header, the picture it chooses (the
// largest; of those, the one with the most colours) decoded by the bitmap reader (a DIB with its AND mask) or by
// libpng (a PNG picture). Pure code over a byte span, like the bitmap reader.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "decode/kinds/kind.h"
#include "decode/pixel_sink.h"

namespace tessary::decode {

// Entries an icon may list; real icons hold a handful (16 to 256 pixels, a few colour depths).
inline constexpr std::size_t kMaxIconEntries = 256;

// Reads the icon in file (name stands for it in messages) into sink, top row first, as 0x00RRGGBB with any
// transparency laid over white: a DIB picture's masked pixels are white, a 32-bit one with alpha uses its alpha,
// a PNG picture's alpha as png_decode lays it. Refusals, each an Error naming the file: 'The picture file "NAME"
// is damaged or not an icon. REASON' for a directory that is not an icon's, lists no or too many pictures, or
// points outside the file, and for a DIB picture the bitmap reader refuses; a declared size over the program's
// limit; a PNG picture png_decode refuses (in its words).
void icon_decode(std::span<const std::uint8_t> file, const std::wstring& name, PixelSink& sink);


// An icon's directory and the header of every picture it lists (a DIB's BITMAPINFOHEADER, whose height counts
// the colour and the mask rows, or a PNG's IHDR). The largest picture is chosen; among pictures of that size
// the one with the most bits per pixel; among those the first. Refused: more than kMaxIconEntries entries, or
// an entry whose picture starts outside the file. TooLarge: any entry over kMaxPixels (its size is reported).
HeaderCheck check_icon_header(std::span<const std::uint8_t> file);

}  // namespace tessary::decode
