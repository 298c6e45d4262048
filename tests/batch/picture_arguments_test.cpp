// What picture arguments stand for (wildcards, folders), the lines of a list file, and the bytes of
// redirected output.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "batch/console_text.h"
#include "batch/picture_arguments.h"
#include "batch_fixtures.h"
#include "win/kernel.h"

namespace tessary::test {
namespace {

using batch::PictureEntry;

TEST(BatchWildcards, NamesMatchAsOnWindows) {
  struct Case {
    const wchar_t* pattern;
    const wchar_t* name;
    bool matches;
  };
  const Case cases[] = {
      {L"*.jpg", L"a.jpg", true},
      {L"*.jpg", L"A.JPG", true},          // case ignored
      {L"*.jpg", L"a.jpeg", false},        // no short-name match
      {L"*.jpg", L"a.jpg.bmp", false},
      {L"*.jpg", L".jpg", true},
      {L"?.bmp", L"a.bmp", true},
      {L"?.bmp", L"ab.bmp", false},
      {L"?.bmp", L".bmp", false},           // ? is exactly one character
      {L"a*b*c", L"aXbYbZc", true},         // a * gives back what the rest needs
      {L"a*b*c", L"aXbYcZ", false},
      {L"*", L"anything.tif", true},
      {L"*.*", L"README", true},            // "*.*" takes names without a dot too
      {L"*.*", L"a.b", true},
      {L"照片*", L"照片 12.jpg", true},
      {L"照片?.jpg", L"照片1.jpg", true},
      {L"Ä*", L"ä.jpg", true},              // beyond ASCII, case still ignored
      {L"img_??.jpg", L"IMG_123.jpg", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(batch::name_matches(c.pattern, c.name), c.matches) << to_utf8(c.pattern) << " / " << to_utf8(c.name);
  }
}

// Wine and NTFS list a folder in this order already; a FAT drive or a share does not, so the order is tested
// on its own, on a shuffled list.
TEST(BatchWildcards, NameOrderIsOrdinalWithCaseIgnored) {
  const std::vector<std::wstring> ordered{L"10.jpg", L"9.jpg",  L"A.jpg",  L"a.jpg",   L"b.jpg", L"IMG1.jpg",
                                          L"IMG_1.jpg", L"y.bmp", L"Z.bmp", L"照片.jpg", L"\U0001F600.jpg",
                                          L"\uFF5A.jpg"};
  std::vector<std::wstring> names{L"Z.bmp", L"\uFF5A.jpg", L"a.jpg", L"IMG_1.jpg", L"9.jpg", L"照片.jpg", L"b.jpg",
                                  L"y.bmp", L"\U0001F600.jpg", L"A.jpg", L"10.jpg", L"IMG1.jpg"};
  std::sort(names.begin(), names.end(),
            [](const std::wstring& a, const std::wstring& b) { return batch::before_in_name_order(a, b); });
  EXPECT_EQ(names, ordered);
  for (size_t i = 0; i < ordered.size(); ++i) EXPECT_FALSE(batch::before_in_name_order(ordered[i], ordered[i]));
}

// A folder with pictures of every kind, files that are no pictures, a hidden and a system picture, a folder
// named like a picture, and names whose order shows the sort (y before Z: case ignored; 10 before 9: ordinal).
class BatchExpand : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const wchar_t* name : {L"b.jpg", L"A.jpg", L"c.JPEG", L"10.bmp", L"9.bmp", L"t.tiff", L"i.ico", L"p.png",
                                L"照片.jpg", L"y.bmp", L"Z.bmp", L"notes.txt", L"m.emf", L"noextension", L"hidden.jpg", L"system.jpg"}) {
      write_file(pictures.path(name), "x");
    }
    SetFileAttributesW(pictures.path(L"hidden.jpg").c_str(), FILE_ATTRIBUTE_HIDDEN);
    SetFileAttributesW(pictures.path(L"system.jpg").c_str(), FILE_ATTRIBUTE_SYSTEM);
    CreateDirectoryW(pictures.path(L"sub.jpg").c_str(), nullptr);
    write_file(pictures.path(L"sub.jpg\\inner.jpg"), "x");
    CreateDirectoryW(pictures.path(L"empty").c_str(), nullptr);
    write_file(pictures.path(L"empty\\notes.txt"), "x");
  }

  std::vector<std::wstring> paths(const std::vector<PictureEntry>& entries) {
    std::vector<std::wstring> out;
    for (const PictureEntry& entry : entries) out.push_back(entry.refusal ? L"!" + entry.refusal->english() : entry.path);
    return out;
  }

  TempFolder pictures;
};

TEST_F(BatchExpand, WildcardsAndFoldersStandForThePicturesInThem) {
  const std::wstring at = pictures.folder();
  struct Case {
    std::wstring argument;
    std::vector<std::wstring> expected;  // full paths; "!" and a refusal for an argument naming none
    size_t left_out = 0;  // files matched but of no kind the tool reads
  };
  const Case cases[] = {
      {at + L"*.jpg", {at + L"A.jpg", at + L"b.jpg", at + L"照片.jpg"}},
      {at + L"?.JPG", {at + L"A.jpg", at + L"b.jpg"}},
      {at + L"*", {at + L"10.bmp", at + L"9.bmp", at + L"A.jpg", at + L"b.jpg", at + L"c.JPEG", at + L"i.ico",
                   at + L"p.png", at + L"t.tiff", at + L"y.bmp", at + L"Z.bmp", at + L"照片.jpg"}, 3},
      {pictures.path(L""), {at + L"10.bmp", at + L"9.bmp", at + L"A.jpg", at + L"b.jpg", at + L"c.JPEG",
                            at + L"i.ico", at + L"p.png", at + L"t.tiff", at + L"y.bmp", at + L"Z.bmp", at + L"照片.jpg"}, 3},
      {at + L"*.txt", {L"!No picture matches \"" + at + L"*.txt\""}, 1},
      {at + L"no*", {L"!No picture matches \"" + at + L"no*\""}, 2},  // notes.txt, noextension
      {pictures.path(L"sub.jpg"), {at + L"sub.jpg\\inner.jpg"}},
      {at + L"*.PNG", {at + L"p.png"}},
      {at + L"*.psd", {L"!No picture matches \"" + at + L"*.psd\""}},
      {at + L"*.emf", {L"!No picture matches \"" + at + L"*.emf\""}, 1},  // a metafile is left out too
      {at + L"missing\\*.jpg", {L"!No picture matches \"" + at + L"missing\\*.jpg\""}},
      {pictures.path(L"empty"), {L"!The folder \"" + at + L"empty\\\" holds no picture"}, 1},
      // Named outright, a file is the user's choice: hidden, missing or of another kind, it goes to the decoder.
      {at + L"hidden.jpg", {at + L"hidden.jpg"}},
      {at + L"gone.jpg", {at + L"gone.jpg"}},
      {at + L"notes.txt", {at + L"notes.txt"}},
  };
  for (const Case& c : cases) {
    const std::vector<std::wstring> arguments{c.argument};
    size_t left_out = 7;  // added to, not set
    EXPECT_EQ(paths(batch::expand_pictures(arguments, &left_out)), c.expected) << to_utf8(c.argument);
    EXPECT_EQ(left_out, 7 + c.left_out) << to_utf8(c.argument);
  }
  // Over several arguments, the sum.
  const std::vector<std::wstring> arguments{at + L"*", pictures.path(L"empty"), at + L"notes.txt"};
  size_t left_out = 0;
  batch::expand_pictures(arguments, &left_out);
  EXPECT_EQ(left_out, 4u);
}

TEST_F(BatchExpand, RelativeArgumentsKeepTheirOrderAndWording) {
  wchar_t previous[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, previous);
  SetCurrentDirectoryW(pictures.folder().c_str());
  const std::vector<std::wstring> arguments{L"b.jpg", L"./?.bmp", L"*.psd", L"sub.jpg"};
  const std::vector<PictureEntry> entries = batch::expand_pictures(arguments);
  SetCurrentDirectoryW(previous);
  const std::wstring at = pictures.folder();
  EXPECT_EQ(paths(entries), (std::vector<std::wstring>{at + L"b.jpg", at + L"9.bmp", at + L"y.bmp", at + L"Z.bmp",
                                                        L"!No picture matches \"" + at + L"*.psd\"",
                                                        at + L"sub.jpg\\inner.jpg"}));
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[3].given, L"./?.bmp");
  EXPECT_EQ(entries[4].given, L"*.psd");
}

TEST(BatchList, LinesInEveryEncodingAWindowsUserMeets) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::wstring> lines;
  };
  const Case cases[] = {
      {"UTF-8 with its mark, CRLF", "\xEF\xBB\xBF" "D:\\\xE7\x85\xA7\xE7\x89\x87.jpg\r\nb.jpg\r\n",
       {L"D:\\照片.jpg", L"b.jpg"}},
      {"UTF-8 without a mark, LF, no last line end", "\xE7\x85\xA7.jpg\nb.jpg", {L"照.jpg", L"b.jpg"}},
      {"the ANSI code page (936: GBK)", "\xD5\xD5\xC6\xAC.jpg\r\n", {L"照片.jpg"}},
      {"UTF-16LE with its mark", std::string("\xFF\xFE\x67\x71\x47\x72.\0j\0p\0g\0\r\0\n\0", 18),
       {L"照片.jpg"}},
      {"blank and space-only lines skipped", "\r\n\r\na.jpg\r\n   \r\n\t\nb.jpg\n\n", {L"a.jpg", L"b.jpg"}},
      {"quotes of Copy as path removed", "\"C:\\My Pictures\\a.jpg\"\r\n\"\r\n", {L"C:\\My Pictures\\a.jpg", L"\""}},
      {"spaces inside a name kept", " a b.jpg\r\n", {L" a b.jpg"}},
      {"nothing", "", {}},
      {"a mark alone", "\xEF\xBB\xBF", {}},
  };
  ASSERT_EQ(GetACP(), 936u) << "the tests run with LANG=zh_CN.UTF-8";
  for (const Case& c : cases) EXPECT_EQ(batch::list_lines(c.bytes), c.lines) << c.name;
}

TEST(BatchList, ReadsAFileWholeAndRefusesOneThatIsNotThere) {
  TempFolder folder;
  std::string bytes;
  for (int i = 0; i < 3000; ++i) bytes += "pictures\\" + std::to_string(i) + ".jpg\r\n";
  write_file(folder.path(L"清单.txt"), bytes);
  const std::vector<std::wstring> lines = batch::list_lines(batch::read_list(folder.path(L"清单.txt")));
  ASSERT_EQ(lines.size(), 3000u);
  EXPECT_EQ(lines.front(), L"pictures\\0.jpg");
  EXPECT_EQ(lines.back(), L"pictures\\2999.jpg");
  try {
    batch::read_list(folder.path(L"无.txt"));
    ADD_FAILURE() << "a missing list was read";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), file_open_error(folder.path(L"无.txt"), ERROR_FILE_NOT_FOUND).message());
  }
}

// Memory stays bounded: a list is read up to kMaxListBytes, and one byte more is refused whole.
TEST(BatchList, ReadUpToTheLimitAndRefusedOnePast) {
  TempFolder folder;
  // Files of exactly that many bytes and one more, made long without writing them (the rest reads as zeros).
  for (const auto& [name, size] : {std::pair{L"at.txt", batch::kMaxListBytes}, {L"past.txt", batch::kMaxListBytes + 1}}) {
    write_file(folder.path(name), "a.jpg\r\n");
    win::KernelHandle file(CreateFileW(folder.path(name).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    ASSERT_TRUE(SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) && SetEndOfFile(file.get()));
  }
  EXPECT_EQ(batch::read_list(folder.path(L"at.txt")).size(), batch::kMaxListBytes);
  try {
    batch::read_list(folder.path(L"past.txt"));
    ADD_FAILURE() << "a list past the limit was read";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), L"The list \"" + folder.path(L"past.txt") + L"\" is longer than 64 MB");
  }
}

TEST(BatchRedirectedOutput, CodePageBytesWithCrlfAndEscapesForWhatItLacks) {
  struct Case {
    const char* name;
    std::wstring text;
    unsigned code_page;
    std::string bytes;
  };
  const Case cases[] = {
      {"Chinese in GBK", L"[1/1] 照片.jpg \u2192 D:\\照片.jpg\\\n", 936,
       "[1/1] \xD5\xD5\xC6\xAC.jpg \xA1\xFA D:\\\xD5\xD5\xC6\xAC.jpg\\\r\n"},
      {"Hangul is not in GBK", L"한.jpg\n국.jpg\n", 936, "\\u{D55C}.jpg\r\n\\u{AD6D}.jpg\r\n"},
      {"no best fit: a-umlaut is not a", L"ä", 936, "\\u{00E4}"},
      {"outside the BMP, one escape for the pair", L"\U0001F600.bmp", 936, "\\u{1F600}.bmp"},
      {"Chinese in Western European", L"a照\n", 1252, "a\\u{7167}\r\n"},
      {"Western European has a-umlaut", L"ä\n", 1252, "\xE4\r\n"},
      {"UTF-8 writes everything", L"照\U0001F600\n", CP_UTF8, "\xE7\x85\xA7\xF0\x9F\x98\x80\r\n"},
      {"a lone surrogate cannot be UTF-8", std::wstring(L"a\xD800" L"b"), CP_UTF8, "a\\u{D800}b"},
  };
  for (const Case& c : cases) EXPECT_EQ(batch::redirected_bytes(c.text, c.code_page), c.bytes) << c.name;
}

// A failure line is on both streams when they go to different places, once when they share one.
TEST(BatchConsole, FailureLinesGoToBothStreamsUnlessTheyShareOnePlace) {
  using batch::StreamPlace;
  struct Case {
    StreamPlace out, err;
    bool same_file_or_pipe;
    bool both;
  };
  const Case cases[] = {
      {StreamPlace::Console, StreamPlace::Console, false, false},      // one console shows both streams
      {StreamPlace::Elsewhere, StreamPlace::Console, false, true},     // > report.txt: the screen still says so
      {StreamPlace::Console, StreamPlace::Elsewhere, false, true},     // 2> errors.txt
      {StreamPlace::Elsewhere, StreamPlace::Elsewhere, false, true},   // > report.txt 2> errors.txt
      {StreamPlace::Elsewhere, StreamPlace::Elsewhere, true, false},   // > all.txt 2>&1, | findstr 2>&1
      {StreamPlace::Nowhere, StreamPlace::Console, false, false},      // standard output closed
      {StreamPlace::Console, StreamPlace::Nowhere, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(batch::copy_to_other_stream(c.out, c.err, c.same_file_or_pipe), c.both)
        << static_cast<int>(c.out) << " " << static_cast<int>(c.err) << " " << c.same_file_or_pipe;
  }
}

// Two handles of one file or pipe are told from two files or two pipes.
TEST(BatchConsole, OneFileOrPipeUnderTwoHandlesIsOneDestination) {
  TempFolder folder;
  const std::wstring path = folder.path(L"report.txt"), other_path = folder.path(L"errors.txt");
  auto open = [](const std::wstring& at) {
    return win::KernelHandle(CreateFileW(at.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_ALWAYS, 0, nullptr));
  };
  const win::KernelHandle file = open(path), again = open(path), other = open(other_path);
  ASSERT_TRUE(file && again && other);
  HANDLE duplicate = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), file.get(), GetCurrentProcess(), &duplicate, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  const win::KernelHandle duplicated(duplicate);
  EXPECT_TRUE(batch::same_destination(file.get(), file.get()));
  EXPECT_TRUE(batch::same_destination(file.get(), duplicated.get()));
  EXPECT_TRUE(batch::same_destination(file.get(), again.get()));  // >report.txt 2>>report.txt
  EXPECT_FALSE(batch::same_destination(file.get(), other.get()));
  EXPECT_EQ(batch::stream_place(file.get()), batch::StreamPlace::Elsewhere);
  EXPECT_EQ(batch::stream_place(INVALID_HANDLE_VALUE), batch::StreamPlace::Nowhere);
  EXPECT_EQ(batch::stream_place(nullptr), batch::StreamPlace::Nowhere);

  HANDLE read_end = nullptr, write_end = nullptr, second_read = nullptr, second_write = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  ASSERT_TRUE(CreatePipe(&second_read, &second_write, nullptr, 0));
  const win::KernelHandle r1(read_end), w1(write_end), r2(second_read), w2(second_write);
  HANDLE pipe_duplicate = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), write_end, GetCurrentProcess(), &pipe_duplicate, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  const win::KernelHandle w1_again(pipe_duplicate);
  EXPECT_EQ(batch::stream_place(write_end), batch::StreamPlace::Elsewhere);
  EXPECT_TRUE(batch::same_destination(write_end, w1_again.get()));  // | more 2>&1
  EXPECT_FALSE(batch::same_destination(write_end, second_write));
  EXPECT_FALSE(batch::same_destination(write_end, file.get()));
}

// The wait for a key: only in a console of its own (Explorer's double-click, a shortcut, a drop of files on the
// program), never in cmd's or PowerShell's console, a script's, or with a stream redirected.
TEST(BatchConsole, WaitsForAKeyOnlyInAConsoleOfItsOwn) {
  struct Case {
    unsigned console_processes;
    bool redirected;
    bool waits;
  };
  const Case cases[] = {
      {1, false, true},   // Explorer: its own console, nothing else in it
      {2, false, false},  // from cmd or PowerShell: the shell shares the console
      {3, false, false},  // a script: cmd running the script and the shell
      {1, true, false},   // its own console but its output redirected (a scheduled task's log)
      {2, true, false},   // tessary-batch ... > report.txt
      {0, false, false},  // no console at all
  };
  for (const Case& c : cases) {
    EXPECT_EQ(batch::waits_for_key(c.console_processes, c.redirected), c.waits)
        << c.console_processes << " " << c.redirected;
  }
}

}  // namespace
}  // namespace tessary::test
