// Paths of the program: its folder, the picture's name and the output folder.
#pragma once

#include <string>
#include <string_view>

namespace tessary::pipeline {

// The folder of the running program file, ending in a backslash.
std::wstring program_folder();

// The file-name part of a path: what follows its last backslash or colon, extension included ("" for "").
std::wstring picture_name(std::wstring_view path);

// Creates the folder and every missing parent. An existing folder is fine. When the folder is not there at
// the end, throws folder_create_error naming the first folder of the path that could not be made, with the
// system's reason for that folder (a file in the way, no access, a bad name), not the "path not found" of the
// folders below it.
void create_folder_tree(const std::wstring& path);

}  // namespace tessary::pipeline
