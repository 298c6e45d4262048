// The Windows bitmap files of the program: the scratch file, logo.bmp and the nine pieces of the output set.
//
// Written layout: a 14-byte file header ("BM", file size, 0, pixel offset 54), a 40-byte BITMAPINFOHEADER with
// a positive height (rows bottom-up), 1 plane, 32 bits per pixel, BI_RGB, the pixel data's size and 0 pixels
// per metre (no preferred resolution), no palette; then the rows, bottom row first, 4 bytes per pixel B, G, R, 0.
// A 320x400 picture makes a 512,054-byte file, an 80x80 tile 25,654 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/files.h"
#include "pixels/image.h"
#include "pixels/pixel_memory.h"
#include "pipeline/pixel_view.h"

namespace tessary::pipeline {

inline constexpr std::uint32_t kBmpHeaderBytes = 14 + 40;

// The whole file in memory.
std::vector<std::uint8_t> encode_bmp(const Image& picture);
// The same bytes in memory the writing thread keeps for its next file of that size; of a surface or a rectangle
// of one.
PixelVector<std::uint8_t> encode_bmp_for_writing(const Image& picture);
PixelVector<std::uint8_t> encode_bmp_for_writing(const PixelView& picture);

// Writes the file through write_file, replacing a file of that name: file_create_error or file_write_error
// naming the path and the system's reason when it cannot. For the scratch file, durability Scratch: it is read
// back at once and deleted.
void write_bmp_file(const std::wstring& path, const Image& picture, Durability durability = Durability::Flushed);

// Reads a Windows bitmap file: every layout bmp_decode (decode/kinds/bmp.h) reads, pixel data after a gap
// included, and nothing else. A file that cannot be opened throws file_open_error; any other file (another
// format, damaged, truncated) throws Error("Bitmap image is not valid"). A bit-field alpha channel is laid over
// white as bmp_decode does; the fourth byte of a plain 32-bit pixel is ignored. The plain 24- and 32-bit layouts
// (the program's own files, a painted logo) are read directly, everything else through bmp_decode; both give
// the same pixels for a plain file.
Image read_bmp_file(const std::wstring& path);

}  // namespace tessary::pipeline
