#include <gtest/gtest.h>
#include <windows.h>

#include <utility>

#include "base/error.h"
#include "base/files.h"
#include "pipeline/fixtures.h"

namespace tessary::pipeline {
namespace {

struct NameCase {
  const wchar_t* path;
  const wchar_t* name;
};

TEST(Files, PictureNameIsThePartAfterTheLastBackslashOrColon) {
  const NameCase cases[] = {
      {L"D:\\pics\\photo.jpg", L"photo.jpg"},
      {L"C:a.bmp", L"a.bmp"},
      {L"\\\\server\\share\\x & y.JPEG", L"x & y.JPEG"},
      {L"photo.tif", L"photo.tif"},
      {L"D:\\pics\\", L""},
      {L"D:\\pics\\sub/photo.jpg", L"sub/photo.jpg"},  // a slash is not a separator: Windows hands us backslashes
      {L"", L""},
  };
  for (const NameCase& c : cases) EXPECT_EQ(picture_name(c.path), c.name) << to_utf8(c.path);
}

TEST(Files, ProgramFolderHoldsTheRunningProgram) {
  const std::wstring folder = program_folder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), L'\\');
  EXPECT_NE(GetFileAttributesW((folder + L"test_base.exe").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(Files, ModulePathIsTheProgramFileInTheProgramFolder) {
  const std::wstring path = module_path();
  EXPECT_EQ(path, program_folder() + L"test_base.exe");
  EXPECT_EQ(picture_name(path), L"test_base.exe");
}

TEST(Files, FileExistsForFilesAndFoldersThatAreThere) {
  test::TempFolder temp;
  test::write_bytes(temp.path(L"a.jpg"), {1});
  const std::pair<std::wstring, bool> cases[] = {
      {temp.path(L"a.jpg"), true},
      {temp.folder(), true},
      {temp.path(L"b.jpg"), false},
      {temp.path(L"a.jpg\\"), false},  // a file is no folder
      {temp.path(L"no\\a.jpg"), false},
      {L"", false},
  };
  for (const auto& [path, there] : cases) EXPECT_EQ(file_exists(path), there) << to_utf8(path);
}

bool is_folder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(Files, CreatesMissingParentsAndAcceptsExistingFolders) {
  test::TempFolder temp;
  const std::wstring deep = temp.path(L"a\\b.jpg\\c");
  create_folder_tree(deep);
  EXPECT_TRUE(is_folder(deep));
  create_folder_tree(deep);
  EXPECT_TRUE(is_folder(deep));
  // A trailing backslash and a doubled one are both fine.
  create_folder_tree(temp.path(L"d\\\\e\\"));
  EXPECT_TRUE(is_folder(temp.path(L"d\\e")));
}

// A file in the way of the folder: nothing is made, and the error names the file's place with the system's
// reason for it, also when the folder asked for is deeper down.
TEST(Files, AFileInTheWayIsNamedWithItsOwnReason) {
  test::TempFolder temp;
  test::write_bytes(temp.path(L"photo.jpg"), {1, 2, 3});
  const std::wstring expected = folder_create_error(temp.path(L"photo.jpg"), ERROR_ALREADY_EXISTS).message();
  for (const std::wstring& folder : {temp.path(L"photo.jpg"), temp.path(L"photo.jpg\\inner\\deeper")}) {
    try {
      create_folder_tree(folder);
      ADD_FAILURE() << "nothing thrown for " << to_utf8(folder);
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), expected);
    }
  }
  EXPECT_FALSE(is_folder(temp.path(L"photo.jpg")));
  EXPECT_EQ(test::read_bytes(temp.path(L"photo.jpg")), (std::vector<std::uint8_t>{1, 2, 3}));
}

}  // namespace
}  // namespace tessary::pipeline
