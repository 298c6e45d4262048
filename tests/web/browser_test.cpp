#include "web/browser.h"

#include <gtest/gtest.h>
#include <shellapi.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "build_config.h"
#include "pipeline/error.h"
#include "ui/question.h"
#include "web/loopback_server.h"
#include "web/update_check.h"

namespace tessary::web {
namespace {

TEST(SplitBrowserPath, CutsAfterTheLastBackslashOrColon) {
  struct Case {
    std::wstring path;
    std::wstring folder;
    std::wstring file;
  };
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
  OwnKey() : path_(L"Software\\Tessary tests\\browser " + std::to_wstring(GetCurrentProcessId())) { remove(); }
  ~OwnKey() {
    remove();
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Tessary tests");  // only when no other test left keys there
  }
  OwnKey(const OwnKey&) = delete;
  OwnKey& operator=(const OwnKey&) = delete;

  const wchar_t* path() const { return path_.c_str(); }
  void remove() { RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str()); }
  void set(const wchar_t* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
  }

 private:
  std::wstring path_;
};

TEST(LocateBrowser, ReadsTheDefaultValueOrFallsBack) {
  const std::wstring path260 = L"C:\\" + std::wstring(251, L'b') + L"\\x.exe";  // 260 characters
  const std::wstring path261 = path260 + L"e";
  const std::wstring path300 = L"C:\\" + std::wstring(290, L'c') + L"\\x.exe";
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
  const auto with_nul = [](const std::wstring& text) { return static_cast<DWORD>((text.size() + 1) * 2); };
  const std::wstring present = L"D:\\Tools\\Web Browser\\browse.exe";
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
    OwnKey key;
    if (c.key) key.set(c.value, c.type, c.data.c_str(), c.bytes);
    EXPECT_EQ(locate_browser(HKEY_CURRENT_USER, key.path()), c.expected);
  }
}

TEST(WebLinks, AddressesDifferOnlyInThePath) {
  EXPECT_EQ(home_page_address(), std::wstring(L"http://") + config::kWebHost);
  EXPECT_EQ(material_library_address(), home_page_address() + L"/forum.php?mod=forumdisplay&fid=131");
}

// --- End to end: the registry names the stand-in browser --------------------------------------------------

std::wstring beside_this_program(const wchar_t* name) {
  wchar_t self[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  return split_browser_path(std::wstring(self, length)).folder + name;
}

std::wstring without_trailing_backslash(std::wstring folder) {
  if (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
  return folder;
}

bool same_path(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// The HKLM browser entry, as it was before the test.
struct SavedRegistryValue {
  bool key_existed = false;
  bool value_existed = false;
  DWORD type = 0;
  std::vector<BYTE> data;
};

class BrowserEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    browser_ = beside_this_program(L"fake_browser.exe");
    ASSERT_NE(GetFileAttributesW(browser_.c_str()), INVALID_FILE_ATTRIBUTES) << "fake_browser.exe is missing";
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    log_ = std::wstring(temp) + L"tessary-fake-browser-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    DeleteFileW(log_.c_str());
    SetEnvironmentVariableW(L"TESSARY_FAKE_BROWSER_LOG", log_.c_str());

    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kBrowserKey, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
      saved_.key_existed = true;
      DWORD size = 0;
      if (RegQueryValueExW(key, nullptr, nullptr, &saved_.type, nullptr, &size) == ERROR_SUCCESS) {
        saved_.data.resize(size);
        saved_.value_existed =
            RegQueryValueExW(key, nullptr, nullptr, &saved_.type, saved_.data.data(), &size) == ERROR_SUCCESS;
        saved_.data.resize(size);
      }
      RegCloseKey(key);
    }
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kBrowserKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS)
        << "HKEY_LOCAL_MACHINE is not writable here";
    changed_ = true;
    EXPECT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(browser_.c_str()),
                             static_cast<DWORD>((browser_.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  void TearDown() override {
    if (changed_) {
      if (!saved_.key_existed) {
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, kBrowserKey);
      } else {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kBrowserKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
          if (saved_.value_existed)
            RegSetValueExW(key, nullptr, 0, saved_.type, saved_.data.data(), static_cast<DWORD>(saved_.data.size()));
          else
            RegDeleteValueW(key, nullptr);
          RegCloseKey(key);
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
  std::optional<Launch> wait_for_browser() const {
    for (int i = 0; i < 600 && GetFileAttributesW(log_.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(50);
    std::ifstream file(log_.c_str(), std::ios::binary);
    if (!file) return std::nullopt;
    std::stringstream bytes;
    bytes << file.rdbuf();
    const std::wstring text = from_utf8(bytes.str());
    const size_t first_end = text.find(L'\n');
    const size_t second_end = text.find(L'\n', first_end + 1);
    if (second_end == std::wstring::npos) return std::nullopt;
    Launch launch;
    launch.folder = text.substr(first_end + 1, second_end - first_end - 1);
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(text.substr(0, first_end).c_str(), &count);
    if (arguments == nullptr) return std::nullopt;
    launch.arguments.assign(arguments, arguments + count);
    LocalFree(arguments);
    return launch;
  }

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

TEST_F(BrowserEndToEnd, LocatorReadsTheMachineEntry) { EXPECT_EQ(locate_browser(), browser_); }

TEST_F(BrowserEndToEnd, MoreCollagesOpensTheHomePage) {
  open_in_browser(nullptr, home_page_address());
  expect_started_with(home_page_address());
}

TEST_F(BrowserEndToEnd, MaterialLibraryOpensTheForum) {
  open_in_browser(nullptr, material_library_address());
  expect_started_with(material_library_address());
}

TEST_F(BrowserEndToEnd, YesToTheUpdateQuestionOpensLineTwo) {
  testing::LoopbackServer server(testing::ScriptedAnswer(testing::ok_answer("1.1\r\nhttp://www.tessary.example/download\r\n")));
  const ui::QuestionHandler previous =
      ui::set_question_handler([](HWND, const std::wstring&) { return ui::Answer::Yes; });
  testing::run_bounded(server, [&] { run_update_check(server.source()); });
  ui::set_question_handler(previous);
  expect_started_with(L"http://www.tessary.example/download");
}

}  // namespace
}  // namespace tessary::web
