// The program's own reader of Windows bitmaps: .bmp files, the clipboard's packed DIBs and the DIB pictures
// inside icons. Pure code over a byte span (no windows.h, no system decoder), so it runs the same everywhere and
// can be built natively for the sanitizers and the fuzzer.
//
// Read: the OS/2 1.x core header (12 bytes) and OS/2 2.x headers (16 to 64 bytes), BITMAPINFOHEADER (40) and
// its V2, V3, V4 and V5 successors (52, 56, 108, 124); 1, 2, 4 and 8 bits per pixel through a colour table
// (a short table is fine: an index past it is black), RLE8 and RLE4 (pixels a delta, an end of line or an early
// end of the bitmap leave unwritten take colour 0 of the table), 16, 24 and 32 bits per pixel, bit fields of any
// width (BI_BITFIELDS, BI_ALPHABITFIELDS; a channel of n bits becomes v * 255 / (2^n - 1), rounded down), rows
// bottom-up or top-down, pixel data after a gap (the file header's offset). Alpha: only through a bit-field
// alpha mask, and only when some pixel has a non-zero alpha (a mask over all-zero bytes is taken as opaque), laid
// over white; the fourth byte of a plain 32-bit pixel is ignored.
//
// Rows go to the sink a band at a time, top row first; nothing bigger than a band is allocated (an RLE picture
// is read twice instead: once to check it and note where each band starts, once to draw the bands).
//
// Refusals are Errors naming the picture: 'The picture file "NAME" is damaged or not a Windows bitmap. REASON'
// for what is not a valid bitmap, a declared size over the program's limit as check_declared_size words it, and
// 'The picture file "NAME" is a Windows bitmap of a kind this program does not read: WHAT.' for a valid kind the
// program does not read (an embedded JPEG or PNG picture, CMYK, OS/2's Huffman and RLE24 codings).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "decode/kinds/kind.h"
#include "decode/pixel_sink.h"

namespace tessary::decode {

// A .bmp file: the 14-byte file header ("BM", size, offset of the pixel data), then the DIB.
void bmp_decode(std::span<const std::uint8_t> file, const std::wstring& name, PixelSink& sink);

// A packed DIB, as the clipboard's CF_DIB and CF_DIBV5 hold it: the info header, the three (BI_ALPHABITFIELDS:
// four) masks after a 40-byte header with bit fields, the colour table, then the pixels right after it.
void dib_decode(std::span<const std::uint8_t> dib, const std::wstring& name, PixelSink& sink);

// A DIB picture of an icon, for icon_decode: laid out as a packed DIB whose height counts the colour rows and
// then as many rows of the 1-bit AND mask after them. A pixel whose mask bit is set is transparent (white); a
// 32-bit picture with some non-zero fourth byte uses it as alpha instead and ignores the mask. Refusals name the
// picture as `kind` (an icon).
void icon_dib_decode(std::span<const std::uint8_t> dib, const std::wstring& name, const PictureKind& kind,
                     PixelSink& sink);


// The info header of a Windows bitmap file (BITMAPCOREHEADER or BITMAPINFOHEADER and its successors); a
// bottom-up or top-down height alike.
HeaderCheck check_bitmap_header(std::span<const std::uint8_t> file);

}  // namespace tessary::decode
