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

// What the nine files hold: Windows bitmaps as designed, or real JPEG files (encode_jpeg: baseline JFIF,
// quality 95, 4:4:4).
enum class OutputFormat { Bitmap, Jpeg };

// Creates the folder with its missing parents (create_folder_tree) and saves the set as folder + "\" + name
// for top.jpg and bottom1.jpg to bottom8.jpg, in `format`, without ever leaving a set half old and half new:
//  1. each file is encoded and written whole (write_file) under a temporary name beside it
//     ("top.jpg.<process>-<n>.new"), and flushed to the disk when any file of an old set is there to be
//     replaced (a set made where there was none has nothing saved to lose, so it does not wait for the disk);
//  2. every file of the old set must open for writing and deleting (a file held open by another program or
//     marked read-only stops here);
//  3. the old files are moved aside under temporary names, the new ones moved in (MoveFileExW with
//     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH), then the old ones deleted.
// On any failure everything done is undone: the temporary files are removed and the old set is left as it was,
// byte for byte. The error names the set's file (not its temporary name) or the folder, with the system's reason
// taken right after the call that failed: folder_create_error, file_create_error, file_write_error
// (ERROR_DISK_FULL for a write that comes up short), file_replace_error; an Error when a piece cannot be encoded.
void write_output_set(const std::wstring& folder, const Image& top, const std::array<const Image*, kTileCount>& tiles,
                      OutputFormat format = OutputFormat::Bitmap);

}  // namespace tessary::pipeline
