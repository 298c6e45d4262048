// Reading AVIF pictures (as browsers, phones and web sites save them) with the linked libheif over dav1d: the
// same reading as HEIC's (kinds/heic.h), with AVIF's name in its refusals. No system code: the file's bytes are
// in memory.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "decode/kinds/kind.h"
#include "decode/pixel_sink.h"

namespace tessary::decode {

// AVIF pictures are read up to kMaxHeicPixels (64 million pixels), as HEIC's are and for the same reason: libheif
// holds the decoded planes while the sink holds a copy. dav1d is told the same limit for each coded frame.

// Reads the AVIF picture in file (name stands for it in messages) and hands its pixels to sink as 0x00RRGGBB in
// bands, orientation 1: the primary picture, 8, 10 or 12 bits a sample (brought to 8 as libheif does), grey (4:0:0)
// or colour (4:2:0, 4:2:2, 4:4:4), its alpha laid over white, a grid's tiles put together, cropped (clap), turned
// (irot) and mirrored (imir); of a sequence (brand avis), the picture its meta box names, which is its first
// frame. Colours as heic_decode converts them: from the ICC profile of its colr box, or else the primaries and
// transfer of its nclx box (libheif applies the matrix and range), to sRGB. Refusals, each an Error naming the
// file as "… is damaged or not an AVIF picture. …": those of heic_decode, a picture over kMaxHeicPixels as
// Msg::AvifTooLarge.
void avif_decode(std::span<const std::uint8_t> file, const std::wstring& name, PixelSink& sink);

// The structure check before avif_decode sees the file: an AVIF file is a HEIF file (check_heic_header), its
// grids held to kMaxHeicTiles tiles.
HeaderCheck check_avif_header(std::span<const std::uint8_t> file);

}  // namespace tessary::decode
