// What Tessary.exe is given on its command line: the pictures and folders Explorer hands it ("Open with" on a
// selection, pictures dropped on the program's icon).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tessary {

// The picture named by the first argument after the program's own name, as a full path (a relative path is
// taken from the current folder); nullopt when there is none. Later arguments are passed over.
std::optional<std::wstring> start_picture(const wchar_t* command_line);

// Every argument after the program's own name, each as a full path, in order; empty ones passed over.
std::vector<std::wstring> start_pictures(const wchar_t* command_line);

}  // namespace tessary
