// The one reader of command-line options: both spellings of a value, what ends the options, and what is left for
// the caller to refuse.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/options.h"

namespace tessary {
namespace {

// The table handed to read_options. In the cases below the names marked true take a value, from
// after the = or from the next argument; the unmarked ones take none, so --utf8=yes is read as
// Unknown and not as --utf8 with a value.
constexpr OptionName kOptions[] = {{L"--out", true}, {L"--fit", true}, {L"--utf8"}, {L"/?"}};

using Kind = ReadArgument::Kind;

// One argument as read: its kind, the option's name ("" for the others), its value, its text.
struct Read {
  Kind kind;
  std::wstring option;
  // Holds nullopt both for a flag and for an option whose value is missing at the end of the line,
  // while --fit= gives an empty text. A caller has to tell a flag from a missing value by the
  // option's name.
  std::optional<std::wstring> value;
  // The argument as typed, with its =value if it had one. A value taken from the next argument is
  // not in it: --out D:\sets leaves just --out here.
  std::wstring text;
};

struct Case {
  const char* name;
  std::vector<std::wstring> arguments;
  std::vector<Read> read;
};

// An option that takes a value takes the next argument whatever it looks like: in --out -- --utf8
// the -- is the folder, so it does not end the options and --utf8 is still read as one.
const Case kCases[] = {
    {"--name value", {L"--out", L"D:\\sets", L"a.jpg"},
     {{Kind::Option, L"--out", L"D:\\sets", L"--out"}, {Kind::Operand, L"", std::nullopt, L"a.jpg"}}},
    {"--name=value", {L"--out=D:\\成品 1"}, {{Kind::Option, L"--out", L"D:\\成品 1", L"--out=D:\\成品 1"}}},
    {"--name= gives an empty value", {L"--fit="}, {{Kind::Option, L"--fit", L"", L"--fit="}}},
    {"a value after = may hold another =", {L"--fit=a=b"}, {{Kind::Option, L"--fit", L"a=b", L"--fit=a=b"}}},
    {"the value is missing at the end", {L"a.jpg", L"--out"},
     {{Kind::Operand, L"", std::nullopt, L"a.jpg"}, {Kind::Option, L"--out", std::nullopt, L"--out"}}},
    {"a value may start with a dash", {L"--out", L"-sets", L"--fit", L"--utf8"},
     {{Kind::Option, L"--out", L"-sets", L"--out"}, {Kind::Option, L"--fit", L"--utf8", L"--fit"}}},
    {"a value may be --", {L"--out", L"--", L"--utf8"},
     {{Kind::Option, L"--out", L"--", L"--out"}, {Kind::Option, L"--utf8", std::nullopt, L"--utf8"}}},
    {"a flag", {L"--utf8", L"/?"},
     {{Kind::Option, L"--utf8", std::nullopt, L"--utf8"}, {Kind::Option, L"/?", std::nullopt, L"/?"}}},
    {"unknown options", {L"--bogus", L"-n", L"--outx", L"--utf8=yes", L"--out-"},
     {{Kind::Unknown, L"", std::nullopt, L"--bogus"},
      {Kind::Unknown, L"", std::nullopt, L"-n"},
      {Kind::Unknown, L"", std::nullopt, L"--outx"},
      {Kind::Unknown, L"", std::nullopt, L"--utf8=yes"},
      {Kind::Unknown, L"", std::nullopt, L"--out-"}}},
    {"operands: a lone dash, no dash, a slash that is no option", {L"-", L"a.jpg", L"/x", L""},
     {{Kind::Operand, L"", std::nullopt, L"-"},
      {Kind::Operand, L"", std::nullopt, L"a.jpg"},
      {Kind::Operand, L"", std::nullopt, L"/x"},
      {Kind::Operand, L"", std::nullopt, L""}}},
    {"-- ends the options and is left out", {L"--utf8", L"--", L"--out", L"x", L"--", L"/?", L"-n"},
     {{Kind::Option, L"--utf8", std::nullopt, L"--utf8"},
      {Kind::Operand, L"", std::nullopt, L"--out"},
      {Kind::Operand, L"", std::nullopt, L"x"},
      {Kind::Operand, L"", std::nullopt, L"--"},
      {Kind::Operand, L"", std::nullopt, L"/?"},
      {Kind::Operand, L"", std::nullopt, L"-n"}}},
    {"nothing", {}, {}},
};

TEST(Options, ReadsEachArgumentAsItsOptionOrAnOperand) {
  for (const Case& c : kCases) {
    const std::vector<ReadArgument> read = read_options(c.arguments, kOptions);
    // Arguments and results need not match in number: --out D:\sets a.jpg is three arguments but
    // two results. A mismatch ends the test here, because the loop below indexes both lists with
    // the same i.
    ASSERT_EQ(read.size(), c.read.size()) << c.name;
    for (size_t i = 0; i < read.size(); ++i) {
      EXPECT_EQ(read[i].kind, c.read[i].kind) << c.name << ", argument " << i;
      EXPECT_EQ(std::wstring(read[i].option), c.read[i].option) << c.name << ", argument " << i;
      EXPECT_EQ(read[i].value, c.read[i].value) << c.name << ", argument " << i;
      EXPECT_EQ(read[i].text, c.read[i].text) << c.name << ", argument " << i;
    }
  }
}

}  // namespace
}  // namespace tessary
