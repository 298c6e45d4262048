// Saving a set: the nine files in place of the old ones, or, on any failure, the old set exactly as it was,
// no temporary file left, and the real reason in the message.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>

#include "pipeline/bmp.h"
#include "pipeline/error.h"
#include "pipeline/files.h"
#include "pipeline/fixtures.h"
#include "pipeline/jpeg_encode.h"
#include "pipeline/output_set.h"
#include "win/kernel.h"

namespace tessary::pipeline {
namespace {

struct Set {
  Image top;
  std::array<Image, kTileCount> tiles;
  std::array<const Image*, kTileCount> pointers() const {
    std::array<const Image*, kTileCount> p{};
    for (int k = 0; k < kTileCount; ++k) p[k] = &tiles[k];
    return p;
  }
};

Set make_set(unsigned seed) {
  Set set{test::pattern_image(kTopSize.width, kTopSize.height, seed), {}};
  for (int k = 0; k < kTileCount; ++k) set.tiles[k] = test::pattern_image(kTileSize.width, kTileSize.height, seed + k);
  return set;
}

std::map<std::wstring, std::string> expected_files(const Set& set) {
  std::map<std::wstring, std::string> files;
  const auto bytes = [](const Image& picture) {
    const std::vector<std::uint8_t> encoded = encode_bmp(picture);
    return std::string(encoded.begin(), encoded.end());
  };
  files[kTopFileName] = bytes(set.top);
  for (int k = 1; k <= kTileCount; ++k) files[tile_file_name(k)] = bytes(set.tiles[k - 1]);
  return files;
}

void save(const std::wstring& folder, const Set& set) { write_output_set(folder, set.top, set.pointers()); }

std::wstring message_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& e) {
    return e.message();
  }
  return L"(nothing thrown)";
}

TEST(OutputSet, ANewSetAndASetSavedOverAnOldOneAreTheNineFilesAndNothingElse) {
  test::TempFolder temp;
  const std::wstring folder = temp.path(L"a\\photo.jpg");
  const Set first = make_set(1), second = make_set(40);
  // Only files that take an old set's place wait for the disk: a new set has nothing saved to lose.
  const auto flushes_of = [](const std::function<void()>& saving) {
    const std::uint64_t before = files_flushed();
    saving();
    return files_flushed() - before;
  };
  EXPECT_EQ(flushes_of([&] { save(folder, first); }), 0u);
  EXPECT_TRUE(test::same_files(test::folder_files(folder), expected_files(first)));
  EXPECT_EQ(test::folder_files(folder).at(L"top.jpg").size(), 512054u);
  EXPECT_EQ(flushes_of([&] { save(folder, second); }), 9u);
  EXPECT_TRUE(test::same_files(test::folder_files(folder), expected_files(second)));
  // A set missing some of its files gets them all back, all nine flushed as they replace the others.
  DeleteFileW((folder + L"\\bottom4.jpg").c_str());
  EXPECT_EQ(flushes_of([&] { save(folder, first); }), 9u);
  EXPECT_TRUE(test::same_files(test::folder_files(folder), expected_files(first)));
}

// What stands in the way of the second save (a handle it holds open, closed after), and the message it gives.
struct Obstacle {
  const char* what;
  std::function<HANDLE(const std::wstring& folder)> make;
  std::wstring (*message)(const std::wstring& folder);
};

TEST(OutputSet, AFailedSaveLeavesTheOldSetByteForByteAndNoTemporaryFiles) {
  const Obstacle cases[] = {
      {"a file held open without sharing",
       [](const std::wstring& folder) {
         return CreateFileW((folder + L"\\bottom5.jpg").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
       },
       [](const std::wstring& folder) {
         return file_replace_error(folder + L"\\bottom5.jpg", ERROR_SHARING_VIOLATION).message();
       }},
      {"a read-only file",
       [](const std::wstring& folder) {
         SetFileAttributesW((folder + L"\\bottom8.jpg").c_str(), FILE_ATTRIBUTE_READONLY);
         return INVALID_HANDLE_VALUE;
       },
       [](const std::wstring& folder) {
         return file_replace_error(folder + L"\\bottom8.jpg", ERROR_ACCESS_DENIED).message();
       }},
      {"a disk that fills up during the fourth file",
       [](const std::wstring&) {
         limit_disk_space_for_tests(512054 + 2 * 25654 + 1000);
         return INVALID_HANDLE_VALUE;
       },
       [](const std::wstring& folder) {
         return file_write_error(folder + L"\\bottom3.jpg", ERROR_DISK_FULL).message();
       }},
  };
  for (const Obstacle& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempFolder temp;
    const std::wstring folder = temp.path(L"photo.jpg");
    const Set old_set = make_set(3);
    save(folder, old_set);
    const auto before = test::folder_files(folder);

    win::KernelHandle held(c.make(folder));
    const std::wstring message = message_of([&] { save(folder, make_set(77)); });
    limit_disk_space_for_tests(std::nullopt);
    held.reset();
    SetFileAttributesW((folder + L"\\bottom8.jpg").c_str(), FILE_ATTRIBUTE_NORMAL);

    EXPECT_EQ(message, c.message(folder));
    EXPECT_TRUE(test::same_files(test::folder_files(folder), before));
  }
}

TEST(OutputSet, AJpegSetReplacesTheOldOneTheSameWayOrNotAtAll) {
  test::TempFolder temp;
  const std::wstring folder = temp.path(L"photo.jpg");
  const Set old_set = make_set(5), new_set = make_set(60);
  save(folder, old_set);
  const auto save_jpeg = [&] { write_output_set(folder, new_set.top, new_set.pointers(), OutputFormat::Jpeg); };

  win::KernelHandle held(
      CreateFileW((folder + L"\\bottom2.jpg").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_EQ(message_of(save_jpeg), file_replace_error(folder + L"\\bottom2.jpg", ERROR_SHARING_VIOLATION).message());
  held.reset();
  EXPECT_TRUE(test::same_files(test::folder_files(folder), expected_files(old_set)));

  limit_disk_space_for_tests(100);
  EXPECT_EQ(message_of(save_jpeg), file_write_error(folder + L"\\top.jpg", ERROR_DISK_FULL).message());
  limit_disk_space_for_tests(std::nullopt);
  EXPECT_TRUE(test::same_files(test::folder_files(folder), expected_files(old_set)));

  save_jpeg();
  const auto files = test::folder_files(folder);
  ASSERT_EQ(files.size(), 1u + kTileCount);
  for (int k = 0; k <= kTileCount; ++k) {
    const Image& piece = k == 0 ? new_set.top : new_set.tiles[k - 1];
    const std::vector<std::uint8_t> expected = encode_jpeg(piece);
    EXPECT_EQ(files.at(k == 0 ? std::wstring(kTopFileName) : tile_file_name(k)),
              std::string(expected.begin(), expected.end()));
  }
}

TEST(OutputSet, AFullDiskNamesItselfAsTheReason) {
  test::TempFolder temp;
  limit_disk_space_for_tests(100);
  const std::wstring message = message_of([&] { save(temp.path(L"new"), make_set(1)); });
  limit_disk_space_for_tests(std::nullopt);
  EXPECT_EQ(message, file_write_error(temp.path(L"new\\top.jpg"), ERROR_DISK_FULL).message());
  EXPECT_TRUE(test::folder_files(temp.path(L"new")).empty());
}

TEST(OutputSet, AFolderThatCannotBeMadeIsNamedWithItsOwnReason) {
  test::TempFolder temp;
  test::write_file(temp.path(L"blocked"), "a file, not a folder");
  const auto before = test::folder_files(temp.folder());
  for (const std::wstring& folder : {temp.path(L"blocked"), temp.path(L"blocked\\photo.jpg")}) {
    SCOPED_TRACE(to_utf8(folder));
    EXPECT_EQ(message_of([&] { save(folder, make_set(1)); }),
              folder_create_error(temp.path(L"blocked"), ERROR_ALREADY_EXISTS).message());
    EXPECT_TRUE(test::same_files(test::folder_files(temp.folder()), before));
  }
}

}  // namespace
}  // namespace tessary::pipeline
