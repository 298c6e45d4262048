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
#include "batch/picture_list.h"
#include "batch_fixtures.h"
#include "win/kernel.h"

namespace tessary::test {
namespace {

using batch::PictureEntry;

// Drains a reader until next() returns an empty optional. Refused lines are kept in place among
// the names. The reader is taken by value so that a test can pass one it has just built.
std::vector<batch::ListLine> collect(batch::ListReader reader) {
  std::vector<batch::ListLine> lines;
  while (auto line = reader.next()) lines.push_back(std::move(*line));
  return lines;
}

TEST(BatchWildcards, NamesMatchAsOnWindows) {
  struct Case {
    const wchar_t* pattern;
    const wchar_t* name;
    bool matches;
  };
  // In the row "a*b*c" against "aXbYbZc", the second star first stops before the second b, where
  // the pattern needs a c, and has to stretch to "YbZ" before the last c fits. In "aXbYcZ" nothing
  // in the pattern can take the final Z, so there is no match.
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
  // The order follows UTF-16 units once case is set aside: "10" precedes "9" because 1 is below 9,
  // and "IMG1" precedes "IMG_1" because 1 is below the underscore. U+1F600 is stored as a pair
  // starting with D83D, so it sorts before U+FF5A although its code point is higher. A.jpg and
  // a.jpg are equal without case, and the capital goes first.
  const std::vector<std::wstring> ordered{L"10.jpg", L"9.jpg",  L"A.jpg",  L"a.jpg",   L"b.jpg", L"IMG1.jpg",
                                          L"IMG_1.jpg", L"y.bmp", L"Z.bmp", L"照片.jpg", L"\U0001F600.jpg",
                                          L"\uFF5A.jpg"};
  // a.jpg stands before A.jpg here, so a comparison that called the two equal could leave them in
  // the wrong order.
  std::vector<std::wstring> names{L"Z.bmp", L"\uFF5A.jpg", L"a.jpg", L"IMG_1.jpg", L"9.jpg", L"照片.jpg", L"b.jpg",
                                  L"y.bmp", L"\U0001F600.jpg", L"A.jpg", L"10.jpg", L"IMG1.jpg"};
  std::sort(names.begin(), names.end(),
            [](const std::wstring& a, const std::wstring& b) { return batch::before_in_name_order(a, b); });
  EXPECT_EQ(names, ordered);
  // std::sort requires that no element comes before itself; a comparison breaking this makes the
  // sort's behaviour undefined.
  for (size_t i = 0; i < ordered.size(); ++i) EXPECT_FALSE(batch::before_in_name_order(ordered[i], ordered[i]));
}

// A folder with pictures of every kind, files that are no pictures, a hidden and a system picture, a folder
// named like a picture, and names whose order shows the sort (y before Z: case ignored; 10 before 9: ordinal).
class BatchExpand : public ::testing::Test {
 protected:
  // Runs before each test of the fixture, on a fresh folder. The files hold just "x", so what is
  // picked can depend on names and attributes but not on a real picture inside.
  void SetUp() override {
    for (const wchar_t* name : {L"b.jpg", L"A.jpg", L"c.JPEG", L"10.bmp", L"9.bmp", L"t.tiff", L"i.ico", L"p.png",
                                L"照片.jpg", L"y.bmp", L"Z.bmp", L"w.jfif", L"v.JPE", L"u.jif", L"notes.txt", L"m.emf", L"noextension", L"hidden.jpg", L"system.jpg"}) {
      write_file(pictures.path(name), "x");
    }
    // The attributes are set after the file is written, since SetFileAttributesW needs a file that
    // exists.
    SetFileAttributesW(pictures.path(L"hidden.jpg").c_str(), FILE_ATTRIBUTE_HIDDEN);
    SetFileAttributesW(pictures.path(L"system.jpg").c_str(), FILE_ATTRIBUTE_SYSTEM);
    // A folder whose name fits *.jpg: the wildcard must pass over it, while naming it outright
    // must give the picture inside.
    CreateDirectoryW(pictures.path(L"sub.jpg").c_str(), nullptr);
    write_file(pictures.path(L"sub.jpg\\inner.jpg"), "x");
    // Not truly empty: it holds a text file, so the refusal has to come from finding no picture,
    // not from finding no file.
    CreateDirectoryW(pictures.path(L"empty").c_str(), nullptr);
    write_file(pictures.path(L"empty\\notes.txt"), "x");
  }

  // Turns each entry into one string, the path or "!" with the refusal, so that paths, refusals
  // and their order are checked in a single comparison.
  std::vector<std::wstring> paths(const std::vector<PictureEntry>& entries) {
    std::vector<std::wstring> out;
    for (const PictureEntry& entry : entries) out.push_back(entry.refusal ? L"!" + entry.refusal->english() : entry.path);
    return out;
  }

  TempFolder pictures;
};

TEST_F(BatchExpand, WildcardsAndFoldersStandForThePicturesInThem) {
  // The patterns are appended straight to this, so it relies on folder() ending in a backslash.
  const std::wstring at = pictures.folder();
  struct Case {
    std::wstring argument;
    std::vector<std::wstring> expected;  // full paths; "!" and a refusal for an argument naming none
  };
  // "*" gives 14 of the 19 files: notes.txt, m.emf, noextension and the hidden and system pictures
  // are left out. "?.JPG" leaves out the Chinese name because it has two characters before the
  // dot. "*.emf" is refused although m.emf exists, as that is not a kind the expansion takes.
  const Case cases[] = {
      {at + L"*.jpg", {at + L"A.jpg", at + L"b.jpg", at + L"照片.jpg"}},
      {at + L"?.JPG", {at + L"A.jpg", at + L"b.jpg"}},
      {at + L"*", {at + L"10.bmp", at + L"9.bmp", at + L"A.jpg", at + L"b.jpg", at + L"c.JPEG", at + L"i.ico",
                   at + L"p.png", at + L"t.tiff", at + L"u.jif", at + L"v.JPE", at + L"w.jfif", at + L"y.bmp",
                   at + L"Z.bmp", at + L"照片.jpg"}},
      {pictures.path(L""), {at + L"10.bmp", at + L"9.bmp", at + L"A.jpg", at + L"b.jpg", at + L"c.JPEG",
                            at + L"i.ico", at + L"p.png", at + L"t.tiff", at + L"u.jif", at + L"v.JPE", at + L"w.jfif",
                            at + L"y.bmp", at + L"Z.bmp", at + L"照片.jpg"}},
      {at + L"*.jfif", {at + L"w.jfif"}},
      {at + L"*.jp*", {at + L"A.jpg", at + L"b.jpg", at + L"c.JPEG", at + L"v.JPE", at + L"照片.jpg"}},
      {pictures.path(L"sub.jpg"), {at + L"sub.jpg\\inner.jpg"}},
      {at + L"*.PNG", {at + L"p.png"}},
      {at + L"*.psd", {L"!No picture matches \"" + at + L"*.psd\""}},
      {at + L"*.emf", {L"!No picture matches \"" + at + L"*.emf\""}},
      {at + L"missing\\*.jpg", {L"!No picture matches \"" + at + L"missing\\*.jpg\""}},
      {pictures.path(L"empty"), {L"!The folder \"" + at + L"empty\\\" holds no picture"}},
      // Named outright, a file is the user's choice: hidden, missing or of another kind, it goes to the decoder.
      {at + L"hidden.jpg", {at + L"hidden.jpg"}},
      {at + L"gone.jpg", {at + L"gone.jpg"}},
      {at + L"notes.txt", {at + L"notes.txt"}},
  };
  for (const Case& c : cases) {
    // One argument at a time, so a row's result cannot be mixed with another's.
    const std::vector<std::wstring> arguments{c.argument};
    EXPECT_EQ(paths(batch::expand_pictures(arguments)), c.expected) << to_utf8(c.argument);
  }
}

// Four arguments become six entries: one for b.jpg, three for "./?.bmp", one refusal and one from
// the folder. 10.bmp is missing because ? stands for one character.
TEST_F(BatchExpand, RelativeArgumentsKeepTheirOrderAndWording) {
  wchar_t previous[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, previous);
  SetCurrentDirectoryW(pictures.folder().c_str());
  const std::vector<std::wstring> arguments{L"b.jpg", L"./?.bmp", L"*.psd", L"sub.jpg"};
  const std::vector<PictureEntry> entries = batch::expand_pictures(arguments);
  // The current directory belongs to the whole process, so it is put back before any check can end
  // the test. Windows also refuses to remove a folder that is a process's current directory.
  SetCurrentDirectoryW(previous);
  const std::wstring at = pictures.folder();
  EXPECT_EQ(paths(entries), (std::vector<std::wstring>{at + L"b.jpg", at + L"9.bmp", at + L"y.bmp", at + L"Z.bmp",
                                                        L"!No picture matches \"" + at + L"*.psd\"",
                                                        at + L"sub.jpg\\inner.jpg"}));
  // Ends the test before the indexing below if entries are missing.
  ASSERT_EQ(entries.size(), 6u);
  // Entry 3 is Z.bmp, the last of the three from the wildcard: its path is full, but given keeps
  // the argument as typed, with its forward slash.
  EXPECT_EQ(entries[3].given, L"./?.bmp");
  EXPECT_EQ(entries[4].given, L"*.psd");
}

// Each line as its name, or "!" and its refusal in English.
std::vector<std::wstring> texts(const std::vector<batch::ListLine>& lines) {
  std::vector<std::wstring> out;
  for (const batch::ListLine& line : lines) out.push_back(line.refusal ? L"!" + line.refusal->english() : line.name);
  return out;
}

// Writes each UTF-16 unit as two bytes and adds no mark; callers put one in front when they want
// it. U+7167 becomes 67 71 in little-endian and 71 67 in big-endian. Characters outside the BMP
// pass through as their two surrogates.
std::string utf16(std::wstring_view text, bool big_endian) {
  std::string bytes;
  for (const wchar_t c : text) {
    const char low = static_cast<char>(c & 0xFF), high = static_cast<char>(c >> 8);
    bytes += big_endian ? high : low;
    bytes += big_endian ? low : high;
  }
  return bytes;
}

TEST(BatchList, LinesInEveryEncodingAWindowsUserMeets) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::wstring> lines;
  };
  const std::wstring nul_line = L"!Line 2 of the list \"list.txt\" holds a NUL character, which no file name has";
  const Case cases[] = {
      {"UTF-8 with its mark, CRLF", "\xEF\xBB\xBF" "D:\\\xE7\x85\xA7\xE7\x89\x87.jpg\r\nb.jpg\r\n",
       {L"D:\\照片.jpg", L"b.jpg"}},
      {"UTF-8 without a mark, LF, no last line end", "\xE7\x85\xA7.jpg\nb.jpg", {L"照.jpg", L"b.jpg"}},
      {"the ANSI code page (936: GBK)", "\xD5\xD5\xC6\xAC.jpg\r\n", {L"照片.jpg"}},
      {"each line on its own: UTF-8, then GBK", "\xE7\x85\xA7.jpg\r\n\xD5\xD5\xC6\xAC.jpg\r\n",
       {L"照.jpg", L"照片.jpg"}},
      {"UTF-16LE with its mark", std::string("\xFF\xFE\x67\x71\x47\x72.\0j\0p\0g\0\r\0\n\0", 18),
       {L"照片.jpg"}},
      {"UTF-16BE with its mark", "\xFE\xFF" + utf16(L"照片.jpg\r\nb.jpg", true), {L"照片.jpg", L"b.jpg"}},
      {"UTF-16LE without a mark", utf16(L"D:\\a.jpg\r\n照片.jpg\r\n", false), {L"D:\\a.jpg", L"照片.jpg"}},
      {"UTF-16BE without a mark", utf16(L"a.jpg\nb.jpg\n", true), {L"a.jpg", L"b.jpg"}},
      {"UTF-16LE without a mark, Chinese names alone", utf16(L"照片.jpg\r\n", false), {L"照片.jpg"}},
      {"UTF-32LE refused by name", std::string("a\0\0\0.\0\0\0j\0\0\0p\0\0\0g\0\0\0", 20),
       {L"!The list \"list.txt\" is in UTF-32LE, which this program does not read; save it as UTF-8 or UTF-16"}},
      {"UTF-32BE with its mark refused by name", std::string("\0\0\xFE\xFF\0\0\0a", 8),
       {L"!The list \"list.txt\" is in UTF-32BE, which this program does not read; save it as UTF-8 or UTF-16"}},
      {"a NUL inside a UTF-8 line is that line's failure", std::string("a.jpg\r\nb\0.jpg\r\nc.jpg\r\n", 21),
       {L"a.jpg", nul_line, L"c.jpg"}},
      {"a NUL inside a UTF-16 line", "\xFF\xFE" + utf16(std::wstring(L"a.jpg\r\nb\0.jpg\r\n", 15), false),
       {L"a.jpg", nul_line}},
      {"blank and space-only lines skipped, lines still counted",
       std::string("\r\n\r\na.jpg\r\n   \r\n\t\nb\0\n\n", 20),
       {L"a.jpg", L"!Line 6 of the list \"list.txt\" holds a NUL character, which no file name has"}},
      {"quotes of Copy as path removed", "\"C:\\My Pictures\\a.jpg\"\r\n\"\r\n", {L"C:\\My Pictures\\a.jpg", L"\""}},
      {"spaces inside a name kept", " a b.jpg\r\n", {L" a b.jpg"}},
      {"nothing", "", {}},
      {"a mark alone", "\xEF\xBB\xBF", {}},
      {"a UTF-16 mark alone", "\xFF\xFE", {}},
  };
  // The GBK rows are decoded by the process's ANSI code page, so under another one they would give
  // other names; stopping here states the cause.
  ASSERT_EQ(GetACP(), 936u) << "the tests run with LANG=zh_CN.UTF-8";
  for (const Case& c : cases) EXPECT_EQ(texts(batch::list_lines(c.bytes)), c.lines) << c.name;
}

// A line of exactly the longest path Windows takes is a name; one character more is a failed line of its own,
// and the lines after it are read as before, in UTF-8 and in UTF-16.
TEST(BatchList, LongestLineAtTheLimitAndOnePast) {
  const size_t limit = batch::kMaxListLineCharacters;
  // far_past is five times the limit and must still give one failed line: if the rest of an
  // overlong line were taken for new lines, more would appear before z.jpg.
  const std::wstring at(limit, L'a'), past(limit + 1, L'b'), far_past(5 * limit, L'c');
  const std::wstring too_long = L"!Line 2 of the list \"list.txt\" is longer than 32767 characters, which no file name is";
  for (const bool wide : {false, true}) {
    // Gives the same text in either encoding, so both passes of the loop expect identical lines.
    const auto bytes = [wide](const std::wstring& text) { return wide ? utf16(text, false) : to_utf8(text); };
    const std::string mark = wide ? "\xFF\xFE" : "";
    // The line at the limit ends in CR LF here, so the CR must not be counted as one of its
    // characters. The next check uses LF alone and leaves the last line without an end.
    EXPECT_EQ(texts(batch::list_lines(mark + bytes(at + L"\r\n" + past + L"\r\nz.jpg\r\n"))),
              (std::vector<std::wstring>{at, too_long, L"z.jpg"}))
        << wide;
    EXPECT_EQ(texts(batch::list_lines(mark + bytes(at + L"\n" + far_past + L"\nz.jpg"))),
              (std::vector<std::wstring>{at, too_long, L"z.jpg"}))
        << wide;
    // Three bytes a character in UTF-8: the longest line in bytes, still a name.
    const std::wstring wide_at(limit, L'照');
    // At 32767 characters this is 98301 bytes in UTF-8 and 65534 in UTF-16, so the limit has to be
    // counted in characters and not in bytes.
    EXPECT_EQ(texts(batch::list_lines(mark + bytes(wide_at + L"\r\n"))), (std::vector<std::wstring>{wide_at})) << wide;
  }
}

// The reader takes its bytes as they come, however the source cuts them: a pipe gives a byte at a time.
TEST(BatchList, LinesCutAnywhereByTheSource) {
  const std::string bytes = "\xFF\xFE" + utf16(L"照片.jpg\r\n\r\nb.jpg\r\n", false);
  // Odd sizes make the cuts fall inside two-byte units; at one byte, even the mark and each CR LF
  // arrive in pieces.
  for (const size_t piece : {size_t{1}, size_t{3}, size_t{7}}) {
    // The lambda holds this by reference, so it has to outlive the reader. Declared inside the
    // loop, it starts each size from the first byte.
    size_t at = 0;
    batch::ListReader reader(
        [&](char* into, size_t room) {
          // Hands over no more than the reader has room for, the piece size allows, or is left.
          // Once all is given the last of these is 0, and returning 0 tells the reader that the
          // source has ended.
          const size_t n = std::min({room, piece, bytes.size() - at});
          std::copy_n(bytes.data() + at, n, into);
          at += n;
          return n;
        },
        L"list.txt");
    std::vector<batch::ListLine> lines;
    while (auto line = reader.next()) lines.push_back(std::move(*line));
    EXPECT_EQ(texts(lines), (std::vector<std::wstring>{L"照片.jpg", L"b.jpg"})) << piece;
  }
}

TEST(BatchList, ReadsAFileALineAtATimeAndAMissingOneIsItsOnlyLine) {
  TempFolder folder;
  std::string bytes;
  for (int i = 0; i < 3000; ++i) bytes += "pictures\\" + std::to_string(i) + ".jpg\r\n";
  write_file(folder.path(L"清单.txt"), bytes);
  batch::ListReader reader(folder.path(L"清单.txt"));
  size_t count = 0;
  std::wstring last;
  // The loop ends on the empty optional. Checking the first name, the last name and the count
  // shows that no line was lost or split without keeping all 3000.
  while (auto line = reader.next()) {
    EXPECT_FALSE(line->refusal);
    if (count++ == 0) {
      EXPECT_EQ(line->name, L"pictures\\0.jpg");
    }
    last = line->name;
  }
  EXPECT_EQ(count, 3000u);
  EXPECT_EQ(last, L"pictures\\2999.jpg");

  const std::wstring missing = folder.path(L"无.txt");
  // A file that cannot be opened is not thrown as an error: the reader gives the failure as its
  // single line, so callers handle it like any refused line.
  EXPECT_EQ(texts(collect(batch::ListReader(missing))),
            (std::vector<std::wstring>{L"!" + file_open_error(missing, ERROR_FILE_NOT_FOUND).message()}));
  // A device's name opens the device, not a file: refused by the path as given, whatever its case or extension.
  for (const std::wstring device : {L"nul.txt", L"CON", L"com1.lst", L"sub\\Aux.txt"}) {
    const std::wstring path = folder.path(device);
    // Without a backslash find gives npos, and npos + 1 wraps to 0, so the whole name is kept.
    // "sub\Aux.txt" gives the part "Aux.txt" and the device name "AUX"; "CON" has no dot and stays
    // whole.
    const std::wstring part = device.substr(device.find(L'\\') + 1);
    std::wstring name = part.substr(0, part.find(L'.'));
    for (wchar_t& c : name) c = static_cast<wchar_t>(towupper(c));
    EXPECT_EQ(texts(collect(batch::ListReader(path))),
              (std::vector<std::wstring>{L"!Cannot open file \"" + path + L"\". \"" + part +
                                         L"\" is the name of the Windows device " + name +
                                         L"; Windows cannot use it for a file or folder."}))
        << to_utf8(device);
  }
}

// Memory stays bounded: a list is read up to kMaxListBytes, and the line that would go past it is a failed
// line that ends the list; the lines before it are all there.
TEST(BatchList, ReadUpToTheLimitAndRefusedOnePast) {
  TempFolder folder;
  const size_t limit = static_cast<size_t>(batch::kMaxListBytes);
  const std::string first = "a.jpg\n", last = "b.jpg\n";
  // Both names take 6 bytes with their line ends, and line feeds fill the space between, so the
  // file is exactly the limit long and b.jpg is its last line.
  std::string at = first + std::string(limit - first.size() - last.size(), '\n') + last;
  ASSERT_EQ(at.size(), limit);
  write_file(folder.path(L"at.txt"), at);
  EXPECT_EQ(texts(collect(batch::ListReader(folder.path(L"at.txt")))), (std::vector<std::wstring>{L"a.jpg", L"b.jpg"}));
  // One more line feed makes the file a byte too long and pushes the end of b.jpg past the limit,
  // so the refusal stands in its place while a.jpg is still read.
  at.insert(first.size(), "\n");
  write_file(folder.path(L"past.txt"), at);
  EXPECT_EQ(texts(collect(batch::ListReader(folder.path(L"past.txt")))),
            (std::vector<std::wstring>{L"a.jpg",
                                       L"!The list \"" + folder.path(L"past.txt") + L"\" is longer than 64 MB"}));
}

TEST(BatchRedirectedOutput, CodePageBytesWithCrlfAndEscapesForWhatItLacks) {
  struct Case {
    const char* name;
    std::wstring text;
    unsigned code_page;
    std::string bytes;
  };
  // Characters the code page lacks become escapes holding the code point. U+1F600 is the pair D83D
  // DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, so the two units share one escape, while a
  // surrogate without its partner gets its own. The literal with D800 is split because the b after
  // it is a hex digit too.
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

}  // namespace
}  // namespace tessary::test
