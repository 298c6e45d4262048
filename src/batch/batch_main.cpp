// tessary-batch's entry: the command line, the console, then the run; started in a console of its own (from
// Explorer), a key before that console closes. Nothing in the tool uses COM, so it starts none.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "batch/console_text.h"
#include "base/files.h"
#include "decode/decoder_child.h"
#include "base/language.h"

namespace {

using namespace tessary;

// Redirected output in UTF-8 (--utf8) instead of the console's code page, on both streams.
bool utf8_output = false;
// Failure lines and usage errors on both streams: standard output and standard error go to different places.
bool both_streams = false;
// Started in a console of its own, which closes with the program (batch/console_text.h).
bool wait_at_end = false;

void wait_if_alone() {
  if (wait_at_end) batch::wait_for_key(Message(Msg::PressKeyToClose).text(message_language()));
}

// Text to a standard handle, already in the user's language: UTF-16 through WriteConsoleW when it is a console;
// when it is redirected to a file or a pipe, bytes in the console's code page (or UTF-8), CRLF line ends, so
// that cmd's type, Notepad and PowerShell read the names as they are (batch/console_text.h).
void write_text(DWORD which, const std::wstring& text) {
  const HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty()) return;
  DWORD mode = 0, written = 0;
  if (GetConsoleMode(handle, &mode)) {
    WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  } else {
    const std::string bytes = batch::redirected_bytes(text, batch::redirected_code_page(utf8_output));
    WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }
}

void out(const std::wstring& text) { write_text(STD_OUTPUT_HANDLE, text); }

// A failure line of the report, already on standard output: on standard error too when that goes elsewhere.
void failure_line(const std::wstring& text) {
  if (both_streams) write_text(STD_ERROR_HANDLE, text);
}

// A line of the tool's own to standard error: "tessary-batch: MESSAGE", then any more lines, each in the user's
// language; on standard output too when that goes elsewhere, so that a report sent to a file says why it ends.
void err(const MessagePart& said, std::initializer_list<Message> more = {}) {
  const Language language = message_language();
  std::wstring text = Message(Msg::ProgramSays, batch::kProgramName, said).text(language) + L"\n";
  for (const Message& line : more) text += line.text(language) + L"\n";
  write_text(STD_ERROR_HANDLE, text);
  if (both_streams) write_text(STD_OUTPUT_HANDLE, text);
}

// --utf8 among arguments that cannot be read as a whole (before "--", after which everything is a picture).
bool asks_for_utf8(const std::vector<std::wstring>& arguments) {
  const auto end = std::find(arguments.begin(), arguments.end(), L"--");
  return std::find(arguments.begin(), end, L"--utf8") != end;
}

// A structured exception no code handles on the program's own thread (the workers have their own filter):
// say so and end with the status of a failed run, never with whatever the system would make of it.
LONG WINAPI stopped(EXCEPTION_POINTERS* exception) {
  err(Message(Msg::StoppedByException, hex_code(exception->ExceptionRecord->ExceptionCode)));
  wait_if_alone();
  TerminateProcess(GetCurrentProcess(), batch::kSomeFailed);
  return EXCEPTION_EXECUTE_HANDLER;
}

int run(int argc, wchar_t** argv) {
  const std::vector<std::wstring> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  batch::Arguments parsed;
  try {
    parsed = batch::parse_arguments(arguments);
  } catch (const batch::UsageError& e) {
    utf8_output = asks_for_utf8(arguments);
    err(e.structured(), {Message(Msg::TryHelp, batch::kProgramName)});
    return batch::kUsageError;
  }
  utf8_output = parsed.options.utf8;
  if (parsed.command == batch::Command::Help) {
    write_text(STD_OUTPUT_HANDLE, batch::usage_text(message_language()));
    return batch::kAllMade;
  }
  if (parsed.command == batch::Command::Version) {
    out(batch::version_text());
    return batch::kAllMade;
  }

  batch::Setup setup;
  setup.program_folder = tessary::program_folder();
  setup.language = message_language();
  setup.failures = failure_line;
  if (parsed.options.badges) batch::load_built_in_badges(setup, parsed.options.scale);
  // The lists are read as the run goes, after the pictures of the command line.
  const int status = batch::run_batch(parsed.options, setup, out);
  if (status == batch::kUsageError) err(Message(Msg::NoPicturesGiven));
  return status;
}

}  // namespace

namespace {

int run_and_say_why_not(int argc, wchar_t** argv) {
  try {
    return run(argc, argv);
  } catch (const tessary::Error& e) {
    err(e.structured());
  } catch (const std::exception& e) {
    err(tessary::from_utf8(e.what()));
  }
  return tessary::batch::kSomeFailed;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Started as a decoder process (decode/decoder_child.h): nothing else.
  if (const auto child = tessary::decode::run_decoder_child_if_asked()) return *child;
  // Asked before the decoder processes start (they would count as the console's processes).
  wait_at_end = tessary::batch::started_in_own_console();
  {
    using tessary::batch::StreamPlace;
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE), error = GetStdHandle(STD_ERROR_HANDLE);
    const StreamPlace out_place = tessary::batch::stream_place(output), err_place = tessary::batch::stream_place(error);
    both_streams = tessary::batch::copy_to_other_stream(
        out_place, err_place,
        out_place == StreamPlace::Elsewhere && err_place == StreamPlace::Elsewhere &&
            tessary::batch::same_destination(output, error));
  }
  // No error boxes from the system for a missing disk or a damaged file: this is a console program.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(&stopped);
  const int status = run_and_say_why_not(argc, argv);
  // The console closes with the program: its lines stay until the user has read them.
  wait_if_alone();
  return status;
}
