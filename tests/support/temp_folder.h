// A folder of the test's own under the system's temporary folder, removed with everything in it at the end.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

namespace tessary::test {

class TempFolder {
 public:
  TempFolder() {
    wchar_t base[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, base);
    static int counter = 0;
    root_ = std::filesystem::path(base) /
            (L"tessary-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter));
    std::filesystem::create_directories(root_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(root_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder as a path ending in a backslash, as the program folder is written.
  std::wstring folder() const { return root_.wstring() + L"\\"; }
  std::wstring path(std::wstring_view name) const { return (root_ / name).wstring(); }

 private:
  std::filesystem::path root_;
};

inline void write_file(const std::wstring& path, std::string_view bytes) {
  std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file directly in the folder, by name, with its bytes: a set before and after, compared whole, shows a
// changed byte and a file too many alike.
inline std::map<std::wstring, std::string> folder_files(const std::wstring& folder) {
  std::map<std::wstring, std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(folder), error)) {
    files[entry.path().filename().wstring()] = read_file(entry.path().wstring());
  }
  return files;
}

// The two folders' files are the same names with the same bytes; otherwise says, briefly, which differ.
inline ::testing::AssertionResult same_files(const std::map<std::wstring, std::string>& actual,
                                             const std::map<std::wstring, std::string>& expected) {
  std::wstring differences;
  for (const auto& [name, bytes] : expected) {
    const auto found = actual.find(name);
    if (found == actual.end()) differences += L" missing " + name + L";";
    else if (found->second != bytes) differences += L" changed " + name + L";";
  }
  for (const auto& [name, bytes] : actual) {
    if (!expected.contains(name)) differences += L" extra " + name + L";";
  }
  if (differences.empty()) return ::testing::AssertionSuccess();
  std::string narrow;
  for (const wchar_t c : differences) narrow += c < 0x80 ? static_cast<char>(c) : '?';
  return ::testing::AssertionFailure() << narrow;
}

}  // namespace tessary::test
