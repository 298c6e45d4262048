// Saving a set: the nine files in place of the old ones, or, on any failure, the old set exactly as it was,
// no temporary file left, and the real reason in the message.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <atomic>
#include <thread>

#include "pipeline/bmp.h"
#include "base/error.h"
#include "base/files.h"
#include "pipeline/fixtures.h"
#include "pipeline/jpeg_encode.h"
#include "pipeline/output_set.h"
#include "win/kernel.h"

namespace tessary::pipeline {
namespace {

struct Set {
  Image top;
  std::array<Image, kTileCount> tiles;
  // The nine pieces in the designed wall's order: the top piece, then the tiles.
  std::array<const Image*, 1 + kTileCount> pointers() const {
    std::array<const Image*, 1 + kTileCount> p{&top};
    for (int k = 0; k < kTileCount; ++k) p[k + 1] = &tiles[k];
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

void save(const std::wstring& folder, const Set& set) { write_output_set(folder, kDesignedWall, set.pointers()); }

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
  // The nine files and the journal that records them before the first one is moved in.
  EXPECT_EQ(flushes_of([&] { save(folder, second); }), 10u);
  EXPECT_TRUE(test::same_files(test::folder_files(folder), expected_files(second)));
  // A set missing some of its files gets them all back, all nine flushed as they replace the others.
  DeleteFileW((folder + L"\\bottom4.jpg").c_str());
  EXPECT_EQ(flushes_of([&] { save(folder, first); }), 10u);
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
  const auto save_jpeg = [&] { write_output_set(folder, kDesignedWall, new_set.pointers(), OutputFormat::Jpeg); };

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

// A first save that fails before it moves anything in leaves no folder of its own behind: the set's folder and
// the parents it made with it go again; a folder that was there before stays, and so does one something else
// has put a file in.
TEST(OutputSet, AFailedFirstSaveLeavesNothing) {
  const auto there = [](const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; };
  test::TempFolder temp;
  for (const std::wstring& folder : {temp.path(L"new.jpg"), temp.path(L"sets\\deeper\\new.jpg")}) {
    SCOPED_TRACE(to_utf8(folder));
    for (const std::uint64_t room : {std::uint64_t{100}, std::uint64_t{512054 + 2 * 25654 + 1000}}) {
      limit_disk_space_for_tests(room);
      const std::wstring message = message_of([&] { save(folder, make_set(1)); });
      limit_disk_space_for_tests(std::nullopt);
      EXPECT_NE(message, L"(nothing thrown)");
      EXPECT_FALSE(there(folder)) << room;
    }
  }
  EXPECT_FALSE(there(temp.path(L"sets")));
  EXPECT_FALSE(there(temp.path(L"new.jpg") + kNewSetFolderSuffix));
  EXPECT_TRUE(test::folder_files(temp.folder()).empty());
  EXPECT_TRUE(there(temp.folder()));

  CreateDirectoryW(temp.path(L"was there").c_str(), nullptr);
  CreateDirectoryW(temp.path(L"outer").c_str(), nullptr);
  limit_disk_space_for_tests(100);
  message_of([&] { save(temp.path(L"was there"), make_set(1)); });
  message_of([&] { save(temp.path(L"outer\\new.jpg"), make_set(1)); });
  limit_disk_space_for_tests(std::nullopt);
  EXPECT_TRUE(there(temp.path(L"was there")));
  EXPECT_TRUE(there(temp.path(L"outer")));
  EXPECT_FALSE(there(temp.path(L"outer\\new.jpg")));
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

// The steps a save takes when it replaces a set: nine files written, the journal, nine moves, the journal deleted.
constexpr int kSaveSteps = 20;
constexpr int kJournalStep = 9;

// A save stopped before each of its steps in turn, as a program killed at that moment: every name still holds a
// whole file, old or new. The next save ends the stopped one before it writes anything (here it is itself
// stopped right then, to see what it found): all nine new once the journal was written, all nine old before,
// and nothing else in the folder. Then it saves its own set whole.
TEST(OutputSet, ASaveStoppedAtAnyStepIsFinishedOrUndoneByTheNextSave) {
  const Set old_set = make_set(3), new_set = make_set(50), next_set = make_set(90);
  const auto old_files = expected_files(old_set), new_files = expected_files(new_set);
  for (int stop = 0; stop <= kSaveSteps; ++stop) {
    SCOPED_TRACE("stopped before step " + std::to_string(stop));
    test::TempFolder temp;
    const std::wstring folder = temp.path(L"photo.jpg");
    save(folder, old_set);

    stop_saving_for_tests(stop);
    bool stopped = false;
    try {
      save(folder, new_set);
    } catch (const SaveStoppedForTests&) {
      stopped = true;
    }
    stop_saving_for_tests(std::nullopt);
    EXPECT_EQ(stopped, stop < kSaveSteps);
    const auto files = test::folder_files(folder);
    for (const auto& [name, bytes] : old_files) {
      const auto found = files.find(name);
      ASSERT_NE(found, files.end()) << to_utf8(name);
      EXPECT_TRUE(found->second == bytes || found->second == new_files.at(name)) << to_utf8(name);
    }

    stop_saving_for_tests(0);
    EXPECT_THROW(save(folder, next_set), SaveStoppedForTests);
    stop_saving_for_tests(std::nullopt);
    EXPECT_TRUE(test::same_files(test::folder_files(folder), stop > kJournalStep ? new_files : old_files));

    save(folder, next_set);
    EXPECT_TRUE(test::same_files(test::folder_files(folder), expected_files(next_set)));
  }
}

// A first set stopped before each of its steps in turn (nine files written into the folder beside, that
// folder moved in), as a program killed then: the set's folder is not there until it is whole. The next save
// of the set clears what the stopped one left and makes its own whole, with nothing left beside it.
constexpr int kFirstSaveSteps = 10;

TEST(OutputSet, AFirstSetStoppedAtAnyStepIsThereWholeOrNotAtAll) {
  const Set first = make_set(7), next = make_set(70);
  for (int stop = 0; stop <= kFirstSaveSteps; ++stop) {
    SCOPED_TRACE("stopped before step " + std::to_string(stop));
    test::TempFolder temp;
    const std::wstring folder = temp.path(L"sets\\photo.jpg");
    stop_saving_for_tests(stop);
    bool stopped = false;
    try {
      save(folder, first);
    } catch (const SaveStoppedForTests&) {
      stopped = true;
    }
    stop_saving_for_tests(std::nullopt);
    EXPECT_EQ(stopped, stop < kFirstSaveSteps);
    if (stopped) {
      EXPECT_EQ(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);
      EXPECT_EQ(GetFileAttributesW((folder + kNewSetFolderSuffix + L".lock").c_str()), INVALID_FILE_ATTRIBUTES);
    } else {
      EXPECT_TRUE(test::same_files(test::folder_files(folder), expected_files(first)));
    }
    if (stopped) {
      save(folder, next);
      EXPECT_TRUE(test::same_files(test::folder_files(folder), expected_files(next)));
    }
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(temp.path(L"sets\\*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    std::vector<std::wstring> beside;
    do {
      if (std::wstring(found.cFileName) != L"." && std::wstring(found.cFileName) != L"..") beside.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    EXPECT_EQ(beside, std::vector<std::wstring>{L"photo.jpg"});
  }
}

// What stands in the first set's way beside its folder: a save of the same set under way (its lock held), or a
// folder of that name holding anything but the pieces' files. Either is left as it is, and the set is made whole by the
// ordinary road.
TEST(OutputSet, AFirstSetTakesTheOrdinaryRoadWhenItsWorkingFolderIsNotItsOwn) {
  const Set set = make_set(8);
  {
    test::TempFolder temp;
    const std::wstring folder = temp.path(L"photo.jpg");
    const win::KernelHandle held(CreateFileW((folder + kNewSetFolderSuffix + L".lock").c_str(), GENERIC_WRITE | DELETE,
                                             0, nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    ASSERT_TRUE(held);
    ASSERT_TRUE(CreateDirectoryW((folder + kNewSetFolderSuffix).c_str(), nullptr));
    test::write_file(folder + kNewSetFolderSuffix + L"\\top.jpg", "the other save's");
    save(folder, set);
    EXPECT_TRUE(test::same_files(test::folder_files(folder), expected_files(set)));
    EXPECT_EQ(test::read_file(folder + kNewSetFolderSuffix + L"\\top.jpg"), "the other save's");
  }
  {
    test::TempFolder temp;
    const std::wstring folder = temp.path(L"photo.jpg");
    ASSERT_TRUE(CreateDirectoryW((folder + kNewSetFolderSuffix).c_str(), nullptr));
    test::write_file(folder + kNewSetFolderSuffix + L"\\notes.txt", "the user's");
    test::write_file(folder + kNewSetFolderSuffix + L"\\top.jpg", "a stopped save's");
    save(folder, set);
    EXPECT_TRUE(test::same_files(test::folder_files(folder), expected_files(set)));
    EXPECT_TRUE(test::same_files(test::folder_files(folder + kNewSetFolderSuffix),
                                 {{L"notes.txt", "the user's"}, {L"top.jpg", "a stopped save's"}}));
  }
}

// What an earlier save may have left beside a set, and whether the next save removes it: its own temporary files
// and journal go, a journal that is not whole or names other files moves nothing, the user's files stay.
struct Leftover {
  const wchar_t* name;
  std::string content;
  bool removed;
};

TEST(OutputSet, TheNextSaveRemovesWhatInterruptedSavesLeftAndNothingElse) {
  const std::string whole_journal = "Tessary save\r\ntop.jpg.7-1.new\r\nbottom1.jpg.7-2.new\r\nbottom2.jpg.7-3.new\r\n"
                                    "bottom3.jpg.7-4.new\r\nbottom4.jpg.7-5.new\r\nbottom5.jpg.7-6.new\r\n"
                                    "bottom6.jpg.7-7.new\r\nbottom7.jpg.7-8.new\r\nbottom8.jpg.7-9.new\r\nend\r\n";
  const auto journal_with = [&](const std::string& from, const std::string& to) {
    std::string text = whole_journal;
    return text.replace(text.find(from), from.size(), to);
  };
  struct Journal {
    const char* what;
    std::string content;
  };
  const Journal journals[] = {
      {"none", ""},
      {"cut short", whole_journal.substr(0, whole_journal.size() - 5)},
      {"naming a file outside the folder", journal_with("bottom3.jpg.7-4.new", "..\\victim.txt")},
      {"naming the user's file", journal_with("top.jpg.7-1.new", "top.jpg.bak")},
      {"pieces in the wrong order", journal_with("bottom1.jpg.7-2.new", "bottom2.jpg.7-2.new")},
      {"too long", whole_journal + std::string(5000, 'x')},
  };
  for (const Journal& journal : journals) {
    SCOPED_TRACE(journal.what);
    test::TempFolder temp;
    const std::wstring folder = temp.path(L"photo.jpg");
    save(folder, make_set(4));
    const Leftover leftovers[] = {
        {L"top.jpg.7-1.new", "new top of a stopped save", true},
        {L"bottom3.jpg.7-4.new", "new tile of a stopped save", true},
        {L"bottom8.jpg.123-45.old", "an older version's old tile", true},
        {L"BOTTOM2.JPG.9-9.NEW", "in capitals", true},
        {L"top.jpg.bak", "the user's", false},
        {L"bottom1.jpg.7.new", "not a temporary name", false},
        {L"bottom1.jpg.7-x.new", "not a temporary name", false},
        {L"bottom9.jpg.7-2.new", "not a piece", false},
        {L"notes.txt", "the user's", false},
    };
    for (const Leftover& leftover : leftovers) test::write_file(folder + L"\\" + leftover.name, leftover.content);
    test::write_file(temp.path(L"victim.txt"), "keep");
    if (!journal.content.empty()) test::write_file(folder + L"\\" + kSaveJournalFileName, journal.content);

    const Set next = make_set(20);
    save(folder, next);
    auto expected = expected_files(next);
    for (const Leftover& leftover : leftovers) {
      if (!leftover.removed) expected[leftover.name] = leftover.content;
    }
    EXPECT_TRUE(test::same_files(test::folder_files(folder), expected));
    EXPECT_EQ(test::read_file(temp.path(L"victim.txt")), "keep");
  }
}

// A journal whose files cannot be moved in (one is held open): the save stops with the reason, nothing is
// lost, and the save after it finishes the earlier set and makes its own.
TEST(OutputSet, AStoppedSaveThatCannotBeFinishedYetIsFinishedLater) {
  test::TempFolder temp;
  const std::wstring folder = temp.path(L"photo.jpg");
  const Set old_set = make_set(3), new_set = make_set(50), next_set = make_set(90);
  save(folder, old_set);
  stop_saving_for_tests(kJournalStep + 3);  // three files moved in
  EXPECT_THROW(save(folder, new_set), SaveStoppedForTests);
  stop_saving_for_tests(std::nullopt);

  win::KernelHandle held(
      CreateFileW((folder + L"\\bottom6.jpg").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  // Windows refuses to move a file over one that is open.
  EXPECT_EQ(message_of([&] { save(folder, next_set); }),
            file_replace_error(folder + L"\\bottom6.jpg", ERROR_ACCESS_DENIED).message());
  held.reset();
  EXPECT_TRUE(test::folder_files(folder).contains(kSaveJournalFileName));

  stop_saving_for_tests(0);
  EXPECT_THROW(save(folder, next_set), SaveStoppedForTests);
  stop_saving_for_tests(std::nullopt);
  EXPECT_TRUE(test::same_files(test::folder_files(folder), expected_files(new_set)));
  save(folder, next_set);
  EXPECT_TRUE(test::same_files(test::folder_files(folder), expected_files(next_set)));
}

// Two saves into one folder take turns: one that finds the folder's lock held waits for it.
TEST(OutputSet, ASaveWaitsWhileAnotherSaveHoldsTheFolder) {
  test::TempFolder temp;
  const std::wstring folder = temp.path(L"photo.jpg");
  const Set old_set = make_set(3), new_set = make_set(50);
  save(folder, old_set);
  win::KernelHandle lock(CreateFileW((folder + L"\\" + kSaveLockFileName).c_str(), GENERIC_WRITE | DELETE, 0,
                                     nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  ASSERT_TRUE(lock);
  // A leftover of the other save, which the waiting save must not take for an interrupted one's.
  test::write_file(folder + L"\\top.jpg.7-1.new", "the other save's");
  bool untouched_while_held = false;
  std::jthread other([&] {
    Sleep(300);
    untouched_while_held = test::same_files(test::folder_files(folder), [&] {
      auto files = expected_files(old_set);
      files[L"top.jpg.7-1.new"] = "the other save's";
      files[kSaveLockFileName] = "";
      return files;
    }());
    DeleteFileW((folder + L"\\top.jpg.7-1.new").c_str());
    lock.reset();
  });
  save(folder, new_set);
  other.join();
  EXPECT_TRUE(untouched_while_held);
  EXPECT_TRUE(test::same_files(test::folder_files(folder), expected_files(new_set)));
}

// Two saves into one folder at the same moment (two windows, the window and the batch tool) take turns on the
// folder's lock: all 30 of two threads' saves succeed, none takes the other's new files for an interrupted save's
// leftovers, and the folder ends as one whole set of the last save, with nothing else in it.
TEST(OutputSet, TwoSavesIntoOneFolderAtOnceTakeTurns) {
  test::TempFolder temp;
  const std::wstring folder = temp.path(L"photo.jpg");
  const Set sets[2] = {make_set(11), make_set(12)};
  std::atomic<int> failed{0};
  std::atomic<int> last{-1};
  std::vector<std::wstring> messages[2];
  {
    std::vector<std::jthread> savers;
    for (int t = 0; t < 2; ++t) {
      savers.emplace_back([&, t] {
        for (int i = 0; i < 15; ++i) {
          const std::wstring message = message_of([&] {
            save(folder, sets[t]);
            last = t;
          });
          if (message != L"(nothing thrown)") {
            ++failed;
            messages[t].push_back(message);
          }
        }
      });
    }
  }
  EXPECT_EQ(failed.load(), 0) << (messages[0].empty() ? messages[1].empty() ? "" : to_utf8(messages[1][0])
                                                       : to_utf8(messages[0][0]));
  ASSERT_GE(last.load(), 0);
  // The last save to finish wrote the folder last: whole, of one set, nothing left over.
  const auto files = test::folder_files(folder);
  EXPECT_TRUE(test::same_files(files, expected_files(sets[0])) || test::same_files(files, expected_files(sets[1])));
}

// Where a picture's set goes: the folder of its name, or beside it when a file has that name.
TEST(OutputSet, APictureInTheWayOfItsFolderGetsTheFolderBesideIt) {
  struct Case {
    const char* what;
    std::vector<std::wstring> files, folders;  // made in the program folder first
    const wchar_t* expected;
  };
  const Case cases[] = {
      {"nothing there", {}, {}, L"IMG_1.jpg"},
      {"the set's folder there", {}, {L"IMG_1.jpg"}, L"IMG_1.jpg"},
      {"the picture there", {L"IMG_1.jpg"}, {}, L"IMG_1.jpg 的拼图"},
      {"the picture and its folder beside it", {L"IMG_1.jpg"}, {L"IMG_1.jpg 的拼图"}, L"IMG_1.jpg 的拼图"},
      {"the picture and a file of the other name", {L"IMG_1.jpg", L"IMG_1.jpg 的拼图"}, {}, L"IMG_1.jpg 的拼图 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempFolder temp;
    for (const std::wstring& file : c.files) test::write_file(temp.path(file), "the user's");
    for (const std::wstring& folder : c.folders) CreateDirectoryW(temp.path(folder).c_str(), nullptr);
    EXPECT_EQ(to_utf8(output_folder(temp.folder(), L"IMG_1.jpg")), to_utf8(temp.folder() + c.expected));
  }
  EXPECT_EQ(output_folder(L"C:\\tool\\", L""), L"C:\\tool\\");
}

}  // namespace
}  // namespace tessary::pipeline
