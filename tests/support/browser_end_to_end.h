// The registry's browser entry pointed at the stand-in browser (fake_browser.exe beside the test program) for
// the length of a test, and what the stand-in was started with.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "web/browser.h"
#include "win/kernel.h"
#include "win/registry.h"

namespace tessary::web::testing {

// The name is appended with no separator, so the folder part from split_browser_path has to end in
// a backslash.
inline std::wstring beside_this_program(const wchar_t* name) {
  wchar_t self[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  return split_browser_path(std::wstring(self, length)).folder + name;
}

inline std::wstring without_trailing_backslash(std::wstring folder) {
  if (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
  return folder;
}

// Ordinal comparison with case ignored, so C:\Temp equals c:\temp whatever the locale; the paths
// are compared as text, not resolved.
inline bool same_path(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// The HKLM browser entry, as it was before the test.
struct SavedRegistryValue {
  // When false, TearDown deletes the whole key; when true with value_existed false, it deletes
  // just the default value.
  bool key_existed = false;
  bool value_existed = false;
  DWORD type = 0;
  // Raw bytes, written back with the saved type, so the value need not be a string.
  std::vector<BYTE> data;
};

class BrowserEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    browser_ = beside_this_program(L"fake_browser.exe");
    // A fatal failure here leaves changed_ false, and TearDown, which still runs, then leaves the
    // registry alone.
    ASSERT_NE(GetFileAttributesW(browser_.c_str()), INVALID_FILE_ATTRIBUTES) << "fake_browser.exe is missing";
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    log_ = std::wstring(temp) + L"tessary-fake-browser-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    // wait_for_browser takes the file's existence as the sign of a start, so a leftover one has to
    // go first.
    DeleteFileW(log_.c_str());
    SetEnvironmentVariableW(L"TESSARY_FAKE_BROWSER_LOG", log_.c_str());

    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kBrowserKey, 0, KEY_QUERY_VALUE, &opened) == ERROR_SUCCESS) {
      const win::RegKey key(opened);
      saved_.key_existed = true;
      DWORD size = 0;
      // A null name means the key's default value. This first query has no buffer and fetches the
      // size in bytes; the second fills the buffer.
      if (RegQueryValueExW(key.get(), nullptr, nullptr, &saved_.type, nullptr, &size) == ERROR_SUCCESS) {
        saved_.data.resize(size);
        saved_.value_existed =
            RegQueryValueExW(key.get(), nullptr, nullptr, &saved_.type, saved_.data.data(), &size) == ERROR_SUCCESS;
        saved_.data.resize(size);
      }
    }
    // Creates the key or opens the existing one, so the old state has to be read before this
    // point.
    HKEY created = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kBrowserKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &created,
                              nullptr),
              ERROR_SUCCESS)
        << "HKEY_LOCAL_MACHINE is not writable here";
    const win::RegKey key(created);
    // Set before the value is written, so that TearDown undoes a newly created key even if the
    // write fails.
    changed_ = true;
    // The size is in bytes and counts the terminating null: a path of 10 characters gives 22.
    EXPECT_EQ(RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(browser_.c_str()),
                             static_cast<DWORD>((browser_.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }

  void TearDown() override {
    if (changed_) {
      if (!saved_.key_existed) {
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, kBrowserKey);
      } else {
        HKEY opened = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kBrowserKey, 0, KEY_SET_VALUE, &opened) == ERROR_SUCCESS) {
          const win::RegKey key(opened);
          if (saved_.value_existed)
            RegSetValueExW(key.get(), nullptr, 0, saved_.type, saved_.data.data(),
                           static_cast<DWORD>(saved_.data.size()));
          else
            RegDeleteValueW(key.get(), nullptr);
        }
      }
    }
    SetEnvironmentVariableW(L"TESSARY_FAKE_BROWSER_LOG", nullptr);
    DeleteFileW(log_.c_str());
  }

  // How the stand-in browser was started: its arguments and working folder, once its log has appeared
  // (waiting at most 30 seconds).
  struct Launch {
    std::vector<std::wstring> arguments;
    std::wstring folder;
  };
  // Polls 600 times at 50 ms, which makes the 30 seconds. The result is empty if the log never
  // appears, has fewer than two complete lines, or its command line cannot be split.
  std::optional<Launch> wait_for_browser() const {
    for (int i = 0; i < 600 && GetFileAttributesW(log_.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(50);
    std::ifstream file(log_.c_str(), std::ios::binary);
    if (!file) return std::nullopt;
    std::stringstream bytes;
    bytes << file.rdbuf();
    const std::wstring text = from_utf8(bytes.str());
    const size_t first_end = text.find(L'\n');
    // With no first newline, first_end + 1 wraps to 0 and this search fails as well, so the one
    // check below covers both cases.
    const size_t second_end = text.find(L'\n', first_end + 1);
    if (second_end == std::wstring::npos) return std::nullopt;
    Launch launch;
    launch.folder = text.substr(first_end + 1, second_end - first_end - 1);
    int count = 0;
    // The pointers and strings share one allocation, held by arguments_memory, so they are copied
    // into launch before it goes.
    wchar_t** const arguments = CommandLineToArgvW(text.substr(0, first_end).c_str(), &count);
    const win::LocalMemory arguments_memory(arguments);
    if (arguments == nullptr) return std::nullopt;
    launch.arguments.assign(arguments, arguments + count);
    return launch;
  }

  // Expects exactly the program and the address. The program may be given by full path or by bare
  // file name, and the working folder must be the browser's own.
  void expect_started_with(const std::wstring& address) const {
    const std::optional<Launch> launch = wait_for_browser();
    ASSERT_TRUE(launch) << "the stand-in browser did not start";
    ASSERT_EQ(launch->arguments.size(), 2u);
    EXPECT_TRUE(same_path(launch->arguments[0], browser_) ||
                same_path(launch->arguments[0], split_browser_path(browser_).file))
        << to_utf8(launch->arguments[0]);
    EXPECT_EQ(launch->arguments[1], address);
    EXPECT_TRUE(same_path(without_trailing_backslash(launch->folder),
                          without_trailing_backslash(split_browser_path(browser_).folder)))
        << to_utf8(launch->folder);
  }

  std::wstring browser_;
  std::wstring log_;
  SavedRegistryValue saved_;
  bool changed_ = false;
};

}  // namespace tessary::web::testing
