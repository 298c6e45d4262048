// What Tessary.exe is given on its command line: the picture Explorer hands it ("Open with", a picture dropped
// on the program's icon).
#pragma once

#include <optional>
#include <string>

namespace tessary {

// The picture named by the first argument after the program's own name, as a full path (a relative path is
// taken from the current folder); nullopt when there is none. Later arguments are passed over.
std::optional<std::wstring> start_picture(const wchar_t* command_line);

}  // namespace tessary
