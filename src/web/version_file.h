// The version file the update server offers, and what it calls for. Plain text work, no windows.h, so a
// fuzzer can run it natively.
//
// Version file: line 1 the version offered (compared as text, nothing trimmed), line 2 the download address,
// further lines ignored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "build_config.h"

namespace tessary::web {

// The program's own version, from CMake's project() line (build_config.h needs no windows.h either).
inline constexpr const auto& kProgramVersion = config::kVersion;

// The text's lines: each CR LF, LF or CR ends one line, so LF then CR is two line ends with an empty line
// between; a line end at the very end adds no empty line; the empty text has none; a NUL ends the text.
std::vector<std::wstring> split_lines(std::wstring_view text);

// True for an absolute http or https address with a host, made only of printable ASCII with no quotes and
// nothing else a command line or a shell could split it on: it goes to the browser as its one parameter.
bool is_safe_download_address(std::wstring_view address);

// What the version file calls for.
struct UpdateDecision {
  enum class Action {
    Stop,        // current version, blank file, or no line 1
    Ask,         // another version, but line 2 is missing or not a safe address: Yes does nothing
    AskAndOpen,  // another version; Yes opens `address`
  };
  Action action = Action::Stop;
  std::wstring address;
};
UpdateDecision decide_update(std::wstring_view version_file);

}  // namespace tessary::web
