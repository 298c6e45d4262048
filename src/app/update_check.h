// The update check: once per run, when the main window is first shown, a worker thread fetches the version
// file (web/update_source.h). When its line 1 names another version than web::kProgramVersion the user is
// asked whether to download it, and on Yes the browser opens line 2. Silent in every other case, every
// failure included.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "web/update_source.h"
#include "win/kernel.h"

namespace tessary {

inline constexpr wchar_t kUpdateQuestion[] = L"发现新版本，是否立即下载？";

// Starts the browser on an address; web::open_in_browser unless a test puts a stand-in here.
using BrowserOpener = std::function<void(HWND owner, const std::wstring& address)>;

// The check body: fetch, decide, ask (owned by the application's hidden window), open. Never throws and
// shows nothing on any failure. An empty opener means web::open_in_browser.
void run_update_check(const web::UpdateSource& source, const BrowserOpener& opener = {});

// Starts a worker thread (default stack size) that owns `source` and `opener` and runs run_update_check
// with them; returns at once. Nothing waits for it; the program's end simply ends it. The handle only lets a
// caller wait for it (closing it does not stop it); an empty handle when the thread could not be started.
win::KernelHandle launch_update_check(web::UpdateSource source, BrowserOpener opener = {});

// The main window's show event (FormShow): launch_update_check with the built-in source, the first time
// only; later calls in the same run do nothing.
void start_update_check();

}  // namespace tessary
