// The update check: once per run, when the main window is first shown, a worker thread fetches the version
// file. When its line 1 names another version than kProgramVersion the user is asked whether to download it,
// and on Yes the browser opens line 2. Silent in every other case, every failure included.
//
// Version file: line 1 the version offered (compared as text, nothing trimmed), line 2 the download address,
// further lines ignored.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "build_config.h"

namespace tessary::web {

inline constexpr const auto& kProgramVersion = config::kVersion;
inline constexpr wchar_t kUpdateQuestion[] = L"发现新版本，是否立即下载？";

// The built-in update server's host name, in UTF-8.
std::string default_update_host();

// Where the version file is fetched from: http://host:port/path.
struct UpdateSource {
  std::string host = default_update_host();
  std::uint16_t port = 80;
  std::string path = "/softver.txt";
};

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

// Starts the browser on an address; open_in_browser unless a test puts a stand-in here.
using BrowserOpener = std::function<void(HWND owner, const std::wstring& address)>;

// The check body: fetch, decide, ask (owned by the application's hidden window), open. Never throws and
// shows nothing on any failure. An empty opener means open_in_browser.
void run_update_check(const UpdateSource& source, const BrowserOpener& opener = {});

// A thread handle, closed when it goes (closing it does not stop the thread).
class WorkerThread {
 public:
  WorkerThread() = default;
  explicit WorkerThread(HANDLE handle) : handle_(handle) {}
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  WorkerThread(WorkerThread&& other) noexcept;
  WorkerThread& operator=(WorkerThread&& other) noexcept;
  ~WorkerThread();
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

// Starts a worker thread (default stack size) that owns `source` and `opener` and runs run_update_check
// with them; returns at once. Nothing waits for it; the program's end simply ends it. An empty handle when
// the thread could not be started.
WorkerThread launch_update_check(UpdateSource source, BrowserOpener opener = {});

// The main window's show event (FormShow): launch_update_check with the built-in source, the first time
// only; later calls in the same run do nothing.
void start_update_check();

}  // namespace tessary::web
