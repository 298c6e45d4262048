// The browser the web links and the update check start: found in the registry, started as a program with
// the address as its one parameter (never handed to the system's default browser).
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace tessary::web {

// Under HKEY_LOCAL_MACHINE; its default (unnamed) value holds the browser's full path.
inline constexpr wchar_t kBrowserKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE";
inline constexpr wchar_t kFallbackBrowser[] = L"C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE";

// The default value of `key` under `root`, read into a 522-byte buffer: its text up to the first NUL, at
// most 261 characters, whatever the value's type, environment references left as they are. A missing key,
// a missing value or one that does not fit gives kFallbackBrowser. Never fails.
std::wstring locate_browser(HKEY root = HKEY_LOCAL_MACHINE, const wchar_t* key = kBrowserKey);

// A browser path cut after its last backslash or colon: "C:\Program Files\Internet Explorer\" and
// "IEXPLORE.EXE". A path with neither is all file name.
struct BrowserPath {
  std::wstring folder;
  std::wstring file;
};
BrowserPath split_browser_path(std::wstring_view path);

// Starts the located browser through the shell: verb "open" on its file name, `address` as the parameters,
// its folder as the working folder, normal show state. Whether it started is not looked at.
void open_in_browser(HWND owner, const std::wstring& address);

// The addresses of "更多拼图" (Button7) and "素材库" (Button8).
std::wstring home_page_address();
std::wstring material_library_address();

}  // namespace tessary::web
