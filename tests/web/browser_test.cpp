#include "web/browser.h"

#include <gtest/gtest.h>
#include <shellapi.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "build_config.h"
#include "product/brand.h"
#include "base/error.h"
#include "support/browser_end_to_end.h"
#include "win/registry.h"

namespace tessary::web {
namespace {

using testing::BrowserEndToEnd;

TEST(SplitBrowserPath, CutsAfterTheLastBackslashOrColon) {
  struct Case {
    std::wstring path;
    std::wstring folder;
    std::wstring file;
  };
  // The separator stays with the folder, so folder and file joined give the path again:
  // "D:\a\b:c.exe" becomes "D:\a\b:" and "c.exe". Without a separator the folder is empty; with
  // one at the very end the file is.
  const Case cases[] = {
      {L"C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE", L"C:\\Program Files\\Internet Explorer\\", L"IEXPLORE.EXE"},
      {L"C:IEXPLORE.EXE", L"C:", L"IEXPLORE.EXE"},
      {L"D:\\a\\b:c.exe", L"D:\\a\\b:", L"c.exe"},
      {L"IEXPLORE.EXE", L"", L"IEXPLORE.EXE"},
      {L"C:\\Browsers\\", L"C:\\Browsers\\", L""},
      {L"\\\\server\\share\\web.exe", L"\\\\server\\share\\", L"web.exe"},
      {L"", L"", L""},
  };
  for (const Case& c : cases) {
    const BrowserPath split = split_browser_path(c.path);
    EXPECT_EQ(split.folder, c.folder) << to_utf8(c.path);
    EXPECT_EQ(split.file, c.file) << to_utf8(c.path);
  }
}

// A registry key under HKEY_CURRENT_USER that belongs to this test, gone again at the end.
class OwnKey {
 public:
  // The process id keeps test programs that run at the same time apart. Removing first clears what
  // an earlier run with the same id may have left, so a "missing key" case really starts without
  // one.
  OwnKey() : path_(L"Software\\Tessary tests\\browser " + std::to_wstring(GetCurrentProcessId())) { remove(); }
  ~OwnKey() {
    remove();
    // RegDeleteKeyW fails on a key that still has subkeys, which is what protects the keys of
    // other running tests.
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Tessary tests");  // only when no other test left keys there
  }
  OwnKey(const OwnKey&) = delete;
  OwnKey& operator=(const OwnKey&) = delete;

  const wchar_t* path() const { return path_.c_str(); }
  // Deletes the key with its values and subkeys; a key that does not exist is no error here, as
  // the result is ignored.
  void remove() { RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str()); }
  void set(const wchar_t* name, DWORD type, const void* data, DWORD size) {
    // A null name sets the key's default value. The ASSERT leaves only this method when the key
    // cannot be made, so the calling test carries on.
    HKEY created = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &created, nullptr),
              ERROR_SUCCESS);
    const win::RegKey key(created);
    EXPECT_EQ(RegSetValueExW(key.get(), name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  }

 private:
  std::wstring path_;
};

TEST(LocateBrowser, ReadsTheDefaultValueOrFallsBack) {
  const std::wstring path260 = L"C:\\" + std::wstring(251, L'b') + L"\\x.exe";  // 260 characters
  const std::wstring path261 = path260 + L"e";
  const std::wstring path300 = L"C:\\" + std::wstring(290, L'c') + L"\\x.exe";
  // The explicit length keeps the text after the NUL; built from the pointer alone, the string
  // would end at the first one.
  const std::wstring embedded_nul(L"C:\\Web\\web.exe\0C:\\Other\\other.exe", 34);
  struct Case {
    const char* name;
    bool key;               // make the key
    const wchar_t* value;   // the value's name; nullptr for the default value
    DWORD type;
    std::wstring data;
    DWORD bytes;            // stored size
    std::wstring expected;
  };
  // Sizes are in bytes with two for each character and the NUL counted: 260 characters take (260 +
  // 1) * 2 = 522 bytes.
  const auto with_nul = [](const std::wstring& text) { return static_cast<DWORD>((text.size() + 1) * 2); };
  const std::wstring present = L"D:\\Tools\\Web Browser\\browse.exe";
  // The limit is 522 bytes, not a number of characters. 260 characters with their NUL fill it
  // exactly, and so do 261 without one, which must come back whole. 261 with a NUL need 524 and
  // give the fallback. An empty value is still a value: the result is empty text, not the
  // fallback.
  const Case cases[] = {
      {"value present", true, nullptr, REG_SZ, present, with_nul(present), present},
      {"missing key", false, nullptr, REG_SZ, L"", 0, kFallbackBrowser},
      {"missing default value", true, L"Path", REG_SZ, present, with_nul(present), kFallbackBrowser},
      {"260 characters fit", true, nullptr, REG_SZ, path260, with_nul(path260), path260},
      {"261 characters and NUL do not fit", true, nullptr, REG_SZ, path261, with_nul(path261), kFallbackBrowser},
      {"300 characters do not fit", true, nullptr, REG_SZ, path300, with_nul(path300), kFallbackBrowser},
      {"261 characters without NUL, any type", true, nullptr, REG_BINARY, path261, 522, path261},
      {"not expanded", true, nullptr, REG_EXPAND_SZ, L"%ProgramFiles%\\Web\\web.exe",
       with_nul(L"%ProgramFiles%\\Web\\web.exe"), L"%ProgramFiles%\\Web\\web.exe"},
      {"up to the first NUL", true, nullptr, REG_SZ, embedded_nul, with_nul(embedded_nul), L"C:\\Web\\web.exe"},
      {"empty value", true, nullptr, REG_SZ, L"", 2, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so no value from the case before can be read.
    OwnKey key;
    if (c.key) key.set(c.value, c.type, c.data.c_str(), c.bytes);
    EXPECT_EQ(locate_browser(HKEY_CURRENT_USER, key.path()), c.expected);
  }
}

TEST(WebLinks, AddressesDifferOnlyInThePath) {
  EXPECT_EQ(home_page_address(), std::wstring(L"http://") + brand::kWebHost);
  EXPECT_EQ(material_library_address(), home_page_address() + L"/forum.php?mod=forumdisplay&fid=131");
}

// --- End to end: the registry names the stand-in browser --------------------------------------------------

TEST_F(BrowserEndToEnd, LocatorReadsTheMachineEntry) { EXPECT_EQ(locate_browser(), browser_); }

TEST_F(BrowserEndToEnd, MoreCollagesOpensTheHomePage) {
  open_in_browser(nullptr, home_page_address());
  expect_started_with(home_page_address());
}

TEST_F(BrowserEndToEnd, MaterialLibraryOpensTheForum) {
  open_in_browser(nullptr, material_library_address());
  expect_started_with(material_library_address());
}

}  // namespace
}  // namespace tessary::web
