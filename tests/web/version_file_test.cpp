/*
 * Two table-driven tests pin down how text is cut into lines and which web addresses are accepted
 * for a download. Each table row holds an input and its expected result, and a loop passes the
 * input to the function under test. The tests share no state, and EXPECT_EQ lets the remaining
 * rows run after a mismatch.
 */
#include "web/version_file.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace tessary::web {
namespace {

// --- Line splitting -----------------------------------------------------------------------------------

TEST(SplitLines, LineEnds) {
  // A line end closes the line before it, and text after the last end counts only if it isn't
  // empty. So "a\n\r" gives "a" and "": LF closes "a", CR closes an empty line, and nothing
  // follows. CR directly before LF is one end, so "a\r\r\nb" has two ends, not three.
  struct Case {
    const char* name;
    std::wstring text;
    std::vector<std::wstring> lines;
  };
  // The NUL rows pass an explicit length because building a wstring from the bare literal would
  // stop at the first NUL and never test the cut.
  const Case cases[] = {
      {"empty text", L"", {}},
      {"one line without end", L"1.1", {L"1.1"}},
      {"CR LF", L"a\r\nb", {L"a", L"b"}},
      {"LF", L"a\nb", {L"a", L"b"}},
      {"CR", L"a\rb", {L"a", L"b"}},
      {"LF CR is two ends", L"a\n\rb", {L"a", L"", L"b"}},
      {"CR CR LF", L"a\r\r\nb", {L"a", L"", L"b"}},
      {"end at the very end adds nothing", L"a\r\n", {L"a"}},
      {"LF CR at the very end", L"a\n\r", {L"a", L""}},
      {"only a line end", L"\n", {L""}},
      {"two line ends", L"\r\n\r\n", {L"", L""}},
      {"leading empty line", L"\nb", {L"", L"b"}},
      {"blanks are kept", L" 1.0 \r\n x", {L" 1.0 ", L" x"}},
      {"NUL ends the text", std::wstring(L"a\nb\0c\nd", 7), {L"a", L"b"}},
      {"NUL right after a line end", std::wstring(L"a\n\0b", 4), {L"a"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_lines(c.text), c.lines) << c.name;
}

// --- Download address check ---------------------------------------------------------------------------

TEST(SafeDownloadAddress, AcceptsOnlyPlainHttpAddressesWithAHost) {
  // The address doubles as the failure label, so rows need no name.
  struct Case {
    std::wstring address;
    bool safe;
  };
  // Nothing is trimmed or repaired: a leading space alone causes rejection. In "8o" the port ends
  // in a letter, not a zero. Literals are split before "c" because a \x escape takes every hex
  // digit that follows, and c is one.
  const Case cases[] = {
      {L"http://www.tessary.example/download", true},
      {L"https://www.tessary.example/d/Tessary-1.1.exe?from=app&x=1#top", true},
      {L"HTTP://WWW.TESSARY.EXAMPLE/", true},
      {L"http://www.tessary.example", true},
      {L"http://www.tessary.example:8080/x", true},
      {L"http://127.0.0.1/x", true},
      {L"http://[::1]:80/x", true},
      {L"http://a/%E6%96%B0%20x", true},
      {L"", false},
      {L"www.tessary.example/download", false},
      {L"ftp://www.tessary.example/x", false},
      {L"file:///C:/Windows/system32/calc.exe", false},
      {L"javascript:alert(1)", false},
      {L"http:/www.tessary.example", false},
      {L"http://", false},
      {L"http:///path", false},
      {L"http://:80/path", false},
      {L"http://host:8o/", false},
      {L"http://user@evil.example/", false},
      {L"http://a/b c", false},
      {L"http://a/b\tc", false},
      {L" http://a/b", false},
      {L"http://a/b\"c", false},
      {L"http://a/b\" --kiosk \"", false},
      {L"http://a/b'c", false},
      {L"http://a/b`c", false},
      {L"http://a/b\\", false},
      {L"http://a/b|c", false},
      {L"http://a/b<c>", false},
      {L"http://a/b^c", false},
      {L"http://a/b\x3000" L"c", false},  // ideographic space
      {L"http://a/b\x00A0" L"c", false},  // no-break space
      {L"http://a/\x65B0", false},         // any non-ASCII
      {L"http://a/b\x7F", false},
      {L"http://[::1/x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_safe_download_address(c.address), c.safe) << to_utf8(c.address);
}

}  // namespace
}  // namespace tessary::web
