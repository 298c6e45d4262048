// What tessary-batch writes when its output is not a console but a file or a pipe: text in the code page the
// reader expects, with Windows line ends.
#pragma once

#include <string>
#include <string_view>

namespace tessary::batch {

// The code page for redirected output: UTF-8 when asked for, else the console's output code page (what cmd's
// type and a Chinese Windows' Notepad read), or the ANSI code page when the program has no console.
unsigned redirected_code_page(bool utf8);

// text in code_page (CP_UTF8 for UTF-8), each "\n" written as "\r\n". A character the code page has no exact
// byte sequence for (no best-fit stand-in, no "?") is written as \u{XXXX}, its code point in upper-case hex, so
// two names that differ only there still read differently.
std::string redirected_bytes(std::wstring_view text, unsigned code_page);

}  // namespace tessary::batch
