// tessary-batch's entry: the command line, the console, COM, then the run.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "batch/console_text.h"
#include "base/files.h"
#include "decode/decoder_child.h"
#include "base/language.h"
#include "win/com.h"

namespace {

using namespace tessary;

// Redirected output in UTF-8 (--utf8) instead of the console's code page.
bool utf8_output = false;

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

// A line of the tool's own to standard error: "tessary-batch: MESSAGE", then any more lines, each in the user's
// language.
void err(const MessagePart& said, std::initializer_list<Message> more = {}) {
  const Language language = message_language();
  std::wstring text = Message(Msg::ProgramSays, batch::kProgramName, said).text(language) + L"\n";
  for (const Message& line : more) text += line.text(language) + L"\n";
  write_text(STD_ERROR_HANDLE, text);
}

// A structured exception no code handles on the program's own thread (the workers have their own filter):
// say so and end with the status of a failed run, never with whatever the system would make of it.
LONG WINAPI stopped(EXCEPTION_POINTERS* exception) {
  err(Message(Msg::StoppedByException, hex_code(exception->ExceptionRecord->ExceptionCode)));
  TerminateProcess(GetCurrentProcess(), batch::kSomeFailed);
  return EXCEPTION_EXECUTE_HANDLER;
}

int run(int argc, wchar_t** argv) {
  const std::vector<std::wstring> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  batch::Arguments parsed;
  try {
    parsed = batch::parse_arguments(arguments);
  } catch (const batch::UsageError& e) {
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

  win::ComScope com;
  batch::Setup setup;
  setup.program_folder = tessary::program_folder();
  setup.language = message_language();
  if (parsed.options.badges) batch::load_built_in_badges(setup, parsed.options.scale);
  // The lists are read as the run goes, after the pictures of the command line.
  const int status = batch::run_batch(parsed.options, setup, out);
  if (status == batch::kUsageError) err(Message(Msg::NoPicturesGiven));
  return status;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Started as a decoder process (decode/decoder_child.h): nothing else.
  if (const auto child = tessary::decode::run_decoder_child_if_asked()) return *child;
  // No error boxes from the system for a missing disk or a damaged file: this is a console program.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(&stopped);
  try {
    return run(argc, argv);
  } catch (const tessary::Error& e) {
    err(e.structured());
  } catch (const std::exception& e) {
    err(tessary::from_utf8(e.what()));
  }
  return tessary::batch::kSomeFailed;
}
