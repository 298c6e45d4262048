// Stands in for the browser in the web tests: writes its command line and its working folder, one per line
// in UTF-8, to the file named by TESSARY_FAKE_BROWSER_LOG, and exits. The file appears whole (written
// beside it, then renamed), so a test polling for it never reads half of it.
#include <windows.h>

#include <string>

#include "win/kernel.h"

namespace {

std::string to_utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  wchar_t log[MAX_PATH * 4];
  const DWORD log_length = GetEnvironmentVariableW(L"TESSARY_FAKE_BROWSER_LOG", log, MAX_PATH * 4);
  if (log_length == 0 || log_length >= MAX_PATH * 4) return 2;
  wchar_t folder[MAX_PATH * 4];
  const DWORD folder_length = GetCurrentDirectoryW(MAX_PATH * 4, folder);
  if (folder_length == 0 || folder_length >= MAX_PATH * 4) return 3;

  const std::string text = to_utf8(GetCommandLineW()) + "\n" + to_utf8(std::wstring(folder, folder_length)) + "\n";
  const std::wstring final_name(log, log_length);
  const std::wstring partial_name = final_name + L".partial";
  {
    const tessary::win::KernelHandle file(
        CreateFileW(partial_name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return 4;
    DWORD written = 0;
    const BOOL ok = WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    if (!ok || written != text.size()) return 5;
  }
  return MoveFileExW(partial_name.c_str(), final_name.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 6;
}
