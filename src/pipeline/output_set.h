// The nine files of a photo-wall set, in the order they are written. Whatever the ".jpg" says, each holds a
// Windows bitmap as designed, or, on request, a real JPEG file.
#pragma once

#include <array>
#include <string>

#include "pipeline/image.h"
#include "pipeline/wall_geometry.h"

namespace tessary::pipeline {

inline constexpr wchar_t kTopFileName[] = L"top.jpg";

// "bottom1.jpg" to "bottom8.jpg" for tiles 1 to 8.
inline std::wstring tile_file_name(int k) { return L"bottom" + std::to_wstring(k) + L".jpg"; }

// The output folder for a picture: the program folder (ending in a backslash) and the picture's file name,
// extension kept; the program folder itself for an empty name.
inline std::wstring output_folder(const std::wstring& program_folder, const std::wstring& picture_name) {
  return program_folder + picture_name;
}

// Creates the folder with its missing parents and writes top.jpg, then bottom1.jpg to bottom8.jpg, each as
// folder + "\" + name, overwriting files of the same names. The first file that cannot be written ends it
// with file_create_error: files written before it stay, later ones are not written.
void write_output_set(const std::wstring& folder, const Image& top, const std::array<const Image*, kTileCount>& tiles);

// What the nine files hold.
enum class OutputFormat { Bitmap, Jpeg };

// The same, with the files as format says (write_jpeg_file for Jpeg: baseline JFIF, quality 95, 4:4:4).
void write_output_set(const std::wstring& folder, const Image& top, const std::array<const Image*, kTileCount>& tiles,
                      OutputFormat format);

}  // namespace tessary::pipeline
