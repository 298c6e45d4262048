#include "web/browser.h"

#include <shellapi.h>

#include <utility>

#include "product/brand.h"
#include "base/files.h"
#include "win/registry.h"

namespace tessary::web {
namespace {

// 522 bytes: room for a path of MAX_PATH characters and its NUL, and one unit more.
constexpr DWORD kBrowserBufferUnits = 261;

}  // namespace

std::wstring locate_browser(HKEY root, const wchar_t* key) {
  HKEY opened = nullptr;
  const LSTATUS status = RegOpenKeyExW(root, key, 0, KEY_QUERY_VALUE, &opened);
  const win::RegKey registry(opened);
  if (status != ERROR_SUCCESS) return kFallbackBrowser;
  wchar_t buffer[kBrowserBufferUnits] = {};
  DWORD size = sizeof buffer;
  if (RegQueryValueExW(registry.get(), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) !=
      ERROR_SUCCESS)
    return kFallbackBrowser;
  // The buffer starts zeroed, so a value shorter than it ends at the first zero left behind.
  const std::wstring_view text(buffer, kBrowserBufferUnits);
  return std::wstring(text.substr(0, text.find(L'\0')));
}

BrowserPath split_browser_path(std::wstring_view path) {
  const size_t cut = tessary::file_name_start(path);
  return {std::wstring(path.substr(0, cut)), std::wstring(path.substr(cut))};
}

void open_in_browser(HWND owner, const std::wstring& address) {
  const BrowserPath browser = split_browser_path(locate_browser());
  ShellExecuteW(owner, L"open", browser.file.c_str(), address.c_str(), browser.folder.c_str(), SW_SHOWNORMAL);
}

std::wstring home_page_address() { return std::wstring(L"http://") + brand::kWebHost; }

std::wstring material_library_address() { return home_page_address() + L"/forum.php?mod=forumdisplay&fid=131"; }

}  // namespace tessary::web
