// What tessary-batch writes when its output is not a console but a file or a pipe: text in the code page the
// reader expects, with Windows line ends; where its failure lines go; and whether it waits for a key before its
// console window closes.
#pragma once

#include <windows.h>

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

// Where a standard handle writes to, as far as the lines' streams care.
enum class StreamPlace { Console, Elsewhere, Nowhere };  // Elsewhere: a file, a pipe or a device
StreamPlace stream_place(HANDLE handle);
// True when the two handles write to the same file or pipe: one object (cmd's 2>&1, PowerShell's *>), or one
// file opened twice (>log 2>>log).
bool same_destination(HANDLE a, HANDLE b);

// Whether a failure line (or a usage error), written to one of the streams, is written to the other as well, so
// that the report on standard output holds it and a user who sent the report elsewhere (or closed it) still sees
// it: not when both go to the same console, file or pipe, where it would show twice.
bool copy_to_other_stream(StreamPlace out, StreamPlace err, bool same_file_or_pipe);

// Whether the program waits for a key before it ends: only when Explorer (or any other program) started it in a
// console of its own, which closes with it, so that its lines can be read. That console has no other process in
// it (console_processes, what GetConsoleProcessList counts, is 1; from cmd, PowerShell or a script it is 2 or
// more, and 0 without a console), and none of the standard handles is redirected, and it has a window to close
// (console_window; Wine's console in a Unix terminal has none: the terminal stays when the program ends).
bool waits_for_key(unsigned console_processes, bool redirected, bool console_window = true);
// waits_for_key for this process as it stands (asked before any decoder process is started).
bool started_in_own_console();
// Says so (PressKeyToClose on the console) and waits for a key to be pressed; keys pressed before are ignored.
void wait_for_key(const std::wstring& line);

}  // namespace tessary::batch
