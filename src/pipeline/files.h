// Paths of the program: its folder, the picture's name and the output folder.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessary::pipeline {

// The folder of the running program file, ending in a backslash.
std::wstring program_folder();

// The program's one rule for cutting a path into its folder and its file name: the file name starts just
// after the last backslash or colon (a colon ends a drive, as in "C:a.jpg"), at 0 when there is neither; the
// folder part is everything before, separator included. Used for the picture's name, the program's file name
// and folder, the browser's path and a picture's extension. A slash is not a separator here: the paths of
// pictures and of the program come from Windows itself (the open dialog, a drop, GetModuleFileNameW,
// GetFullPathNameW), which writes backslashes, and the browser's path in the registry is cut like the
// picture's name.
size_t file_name_start(std::wstring_view path);

// The file-name part of the picture's path, extension included ("" for "" and for "D:\pics\"): the name of
// its output folder.
std::wstring picture_name(std::wstring_view path);

// Creates the folder and every missing parent. An existing folder is fine; failures are not reported here:
// the first file written into the folder reports them.
void create_folder_tree(const std::wstring& path);

}  // namespace tessary::pipeline
