/*
 * Pins down how the batch tool's command line becomes a command with its options, and the exact
 * words with which a bad one is refused. The table rows go through parse_arguments, which either
 * returns the parsed result or throws a UsageError; the tests compare the fields in the first case
 * and the message in the second. The usage text is checked as well, for the kinds of picture and
 * the --jobs limits it names, so that the help and the parser are held to the same rules.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "batch/batch.h"

namespace tessary::batch {
namespace {

struct ArgumentsCase {
  const char* name;
  std::vector<std::wstring> arguments;
  Command command;
  // True unless --no-badges is read as an option; the same word after -- is a picture and leaves
  // this true.
  bool badges;
  std::wstring out_folder;
  // In the order given, whatever options stand between them. Pictures named beside --help or
  // --version are kept too, though those commands also accept an empty list.
  std::vector<std::wstring> pictures;
};

// The command does not depend on which option comes first: a.jpg --version --help is still Help. A
// -- that ends the options is itself dropped, so -- --no-badges -x.jpg gives two pictures, not
// three.
const ArgumentsCase kAccepted[] = {
    {"one picture", {L"a.jpg"}, Command::Run, true, L"", {L"a.jpg"}},
    {"options around pictures keep the pictures' order",
     {L"b.jpg", L"--no-badges", L"a.jpg", L"--out", L"D:\\sets"}, Command::Run, false, L"D:\\sets",
     {L"b.jpg", L"a.jpg"}},
    {"--out=FOLDER", {L"--out=输出 1", L"照片.jpg"}, Command::Run, true, L"输出 1", {L"照片.jpg"}},
    {"after -- everything is a picture", {L"--", L"--no-badges", L"-x.jpg"}, Command::Run, true, L"",
     {L"--no-badges", L"-x.jpg"}},
    {"a lone dash is a picture name", {L"-"}, Command::Run, true, L"", {L"-"}},
    {"--help needs no pictures", {L"--help"}, Command::Help, true, L"", {}},
    {"--version needs no pictures", {L"--version"}, Command::Version, true, L"", {}},
    {"/? is the help, as Windows tools take it", {L"a.jpg", L"/?"}, Command::Help, true, L"", {L"a.jpg"}},
    {"-h is the help", {L"-h"}, Command::Help, true, L"", {}},
    {"after -- even /? is a picture", {L"--", L"/?"}, Command::Run, true, L"", {L"/?"}},
    {"--help wins over --version and pictures", {L"a.jpg", L"--version", L"--help"}, Command::Help, true, L"",
     {L"a.jpg"}},
};

TEST(BatchArguments, AcceptedCommandLines) {
  for (const ArgumentsCase& c : kAccepted) {
    const Arguments parsed = parse_arguments(c.arguments);
    EXPECT_EQ(parsed.command, c.command) << c.name;
    EXPECT_EQ(parsed.options.badges, c.badges) << c.name;
    EXPECT_EQ(parsed.options.out_folder, c.out_folder) << c.name;
    EXPECT_EQ(parsed.options.pictures, c.pictures) << c.name;
  }
}

struct RefusedCase {
  std::vector<std::wstring> arguments;
  // Compared whole, so a change of wording in the parser has to be made here too.
  std::wstring message;
};

// In --out sets the word sets is used up as the folder, which leaves no picture. A second --out is
// refused, unlike a second --fit or --format, where the last one counts. --help excuses missing
// pictures but not an unknown option.
const RefusedCase kRefused[] = {
    {{}, L"no pictures given"},
    {{L"--no-badges"}, L"no pictures given"},
    {{L"--out", L"sets"}, L"no pictures given"},
    {{L"a.jpg", L"--out"}, L"--out needs a folder"},
    {{L"--out=", L"a.jpg"}, L"--out needs a folder"},
    {{L"--out", L"x", L"--out", L"y", L"a.jpg"}, L"--out is given twice"},
    {{L"--badges", L"a.jpg"}, L"unknown option --badges"},
    {{L"a.jpg", L"-n"}, L"unknown option -n"},
    {{L"--help", L"--bogus"}, L"unknown option --bogus"},
    {{L"a.jpg", L"--fit"}, L"--fit needs squash or crop"},
    {{L"--fit", L"wide", L"a.jpg"}, L"--fit needs squash or crop"},
    {{L"--fit=", L"a.jpg"}, L"--fit needs squash or crop"},
    {{L"--list"}, L"--list needs a file"},
    {{L"a.jpg", L"--list="}, L"--list needs a file"},
    {{L"--utf8"}, L"no pictures given"},
    {{L"a.jpg", L"--format"}, L"--format needs bmp or jpeg"},
    {{L"--format=png", L"a.jpg"}, L"--format needs bmp or jpeg"},
};

TEST(BatchArguments, FitIsSquashUnlessCropIsAsked) {
  const std::pair<std::vector<std::wstring>, Fit> cases[] = {
      {{L"a.jpg"}, Fit::Squash},
      {{L"--fit", L"crop", L"a.jpg"}, Fit::Crop},
      {{L"a.jpg", L"--fit=crop"}, Fit::Crop},
      {{L"--fit=crop", L"--fit", L"squash", L"a.jpg"}, Fit::Squash},  // the last one given
  };
  for (const auto& [arguments, fit] : cases) {
    const Arguments parsed = parse_arguments(arguments);
    // Labels a failure with the row's first argument, so a row here needs at least one; front() on
    // an empty vector is undefined.
    EXPECT_EQ(parsed.options.fit, fit) << to_utf8(arguments.front());
    // Shows that the value was taken together with its option: if crop were left over from --fit
    // crop, it would turn up here as a second picture.
    EXPECT_EQ(parsed.options.pictures, std::vector<std::wstring>{L"a.jpg"});
  }
}

TEST(BatchArguments, FormatIsBitmapUnlessJpegIsAsked) {
  // The last row repeats the option with two different values: jpeg and then bmp gives Bitmap, so
  // a later --format replaces an earlier one even when it goes back to the default.
  const std::pair<std::vector<std::wstring>, pipeline::OutputFormat> cases[] = {
      {{L"a.jpg"}, pipeline::OutputFormat::Bitmap},
      {{L"--format", L"jpeg", L"a.jpg"}, pipeline::OutputFormat::Jpeg},
      {{L"a.jpg", L"--format=jpeg", L"--format=bmp"}, pipeline::OutputFormat::Bitmap},
  };
  for (const auto& [arguments, format] : cases) {
    EXPECT_EQ(parse_arguments(arguments).options.format, format) << to_utf8(arguments.front());
  }
}

// Lists are enough to run without pictures on the command line; "-" is standard input.
TEST(BatchArguments, ListsAndUtf8) {
  struct Case {
    std::vector<std::wstring> arguments;
    std::vector<std::wstring> lists;
    std::vector<std::wstring> pictures;
    bool utf8;
  };
  // Lists add up in the order given, where a repeated --fit would replace the earlier one. A
  // pattern such as *.jpg comes out of the parser as typed, not expanded into file names.
  const Case cases[] = {
      {{L"--list", L"清单.txt"}, {L"清单.txt"}, {}, false},
      {{L"--list=-", L"x.jpg", L"--list", L"b.txt", L"--utf8"}, {L"-", L"b.txt"}, {L"x.jpg"}, true},
      {{L"--utf8", L"*.jpg"}, {}, {L"*.jpg"}, true},
      {{L"--", L"--list", L"a.txt"}, {}, {L"--list", L"a.txt"}, false},
  };
  for (const Case& c : cases) {
    const Arguments parsed = parse_arguments(c.arguments);
    // The first and last arguments are enough to tell the rows apart in a failure; both calls need
    // a row that is not empty.
    const std::string name = to_utf8(c.arguments.front() + L" " + c.arguments.back());
    EXPECT_EQ(parsed.command, Command::Run) << name;
    EXPECT_EQ(parsed.options.lists, c.lists) << name;
    EXPECT_EQ(parsed.options.pictures, c.pictures) << name;
    EXPECT_EQ(parsed.options.utf8, c.utf8) << name;
  }
}

TEST(BatchArguments, UsageErrorsSayWhatIsWrong) {
  for (const RefusedCase& c : kRefused) {
    std::wstring joined;
    // The brackets keep the borders between arguments visible in a failure: --out= and a.jpg come
    // out as [--out=][a.jpg]. The row without arguments gives an empty text.
    for (const std::wstring& a : c.arguments) joined += L"[" + a + L"]";
    try {
      parse_arguments(c.arguments);
      // Reached only when nothing was thrown. Without it a command line accepted by mistake would
      // pass the test unnoticed.
      ADD_FAILURE() << "accepted: " << to_utf8(joined);
    } catch (const UsageError& e) {
      EXPECT_EQ(e.message(), c.message) << to_utf8(joined);
    }
  }
}

// The pictures the tool takes are the kinds table's, without the metafiles the window only shows.
TEST(BatchUsage, NamesEveryKindOfPictureItTakes) {
  // The text searched for below includes the line breaks and the indent, so a new kind of picture,
  // another order or another wrapping of the help fails the test until the expected lines are
  // changed.
  const std::wstring usage = usage_text();
  // In two lines of the help's width, the second under the first.
  EXPECT_NE(usage.find(L"\n  PICTURE        a .jpg, .jpeg, .jpe, .jfif, .jif, .bmp, .tif, .tiff, .ico, .png, .webp, .gif, .heic,\n"
                       L"                 .heif, .avif or .jxl file\n"),
            std::wstring::npos)
      << to_utf8(usage);
  EXPECT_NE(usage.find(L"as Tessary's 处理 command does"), std::wstring::npos) << to_utf8(usage);
}

// --scale and --layout, in both spellings, at their limits and one past them.
TEST(BatchArguments, ScaleAndLayout) {
  struct Case {
    const char* name;
    std::vector<std::wstring> arguments;
    // In refused rows this and the layout are mere fillers, 0 and {}, and are not compared.
    int scale;
    pipeline::LayoutKind layout;
    std::wstring refusal;  // empty: accepted
  };
  // The value must match as a whole: 22 is refused although it starts with a valid 2, and Nine is
  // refused because case counts. An empty value, as in --layout=, gets the same message as a wrong
  // one.
  const Case cases[] = {
      {"defaults", {L"a.jpg"}, 1, pipeline::LayoutKind::Wall, L""},
      {"--scale 1", {L"--scale", L"1", L"a.jpg"}, 1, pipeline::LayoutKind::Wall, L""},
      {"--scale=3", {L"--scale=3", L"a.jpg"}, 3, pipeline::LayoutKind::Wall, L""},
      {"--layout nine --scale 2", {L"--layout", L"nine", L"--scale", L"2", L"a.jpg"}, 2, pipeline::LayoutKind::Nine, L""},
      {"--layout=wall", {L"--layout=wall", L"a.jpg"}, 1, pipeline::LayoutKind::Wall, L""},
      {"--scale 0", {L"--scale", L"0", L"a.jpg"}, 0, {}, L"--scale needs 1, 2 or 3"},
      {"--scale 4", {L"--scale=4", L"a.jpg"}, 0, {}, L"--scale needs 1, 2 or 3"},
      {"--scale 22", {L"--scale", L"22", L"a.jpg"}, 0, {}, L"--scale needs 1, 2 or 3"},
      {"--scale without a value", {L"a.jpg", L"--scale"}, 0, {}, L"--scale needs 1, 2 or 3"},
      {"--scale x2", {L"--scale=x2", L"a.jpg"}, 0, {}, L"--scale needs 1, 2 or 3"},
      {"--layout grid", {L"--layout", L"grid", L"a.jpg"}, 0, {}, L"--layout needs wall or nine"},
      {"--layout Nine (the names are exact)", {L"--layout", L"Nine", L"a.jpg"}, 0, {}, L"--layout needs wall or nine"},
      {"--layout without a value", {L"a.jpg", L"--layout="}, 0, {}, L"--layout needs wall or nine"},
  };
  for (const Case& c : cases) {
    if (c.refusal.empty()) {
      const Arguments parsed = parse_arguments(c.arguments);
      EXPECT_EQ(parsed.options.scale, c.scale) << c.name;
      EXPECT_EQ(parsed.options.layout, c.layout) << c.name;
      EXPECT_EQ(parsed.options.pictures, std::vector<std::wstring>{L"a.jpg"}) << c.name;
    } else {
      try {
        parse_arguments(c.arguments);
        ADD_FAILURE() << c.name << ": accepted";
      } catch (const UsageError& e) {
        EXPECT_EQ(e.message(), c.refusal) << c.name;
      }
    }
  }
}

// --jobs, in both spellings, at its limits and one past them.
TEST(BatchArguments, Jobs) {
  struct Case {
    std::vector<std::wstring> arguments;
    int jobs;  // 0 with a refusal
  };
  // Leading zeros are accepted, so 007 is 7, but a sign, a space or a trailing letter is not. 64
  // and 65 stand on either side of the upper limit.
  const Case cases[] = {
      {{L"a.jpg"}, 0},
      {{L"--jobs", L"1", L"a.jpg"}, 1},
      {{L"--jobs=64", L"a.jpg"}, 64},
      {{L"--jobs", L"007", L"a.jpg"}, 7},
      {{L"--jobs", L"0", L"a.jpg"}, 0},
      {{L"--jobs=65", L"a.jpg"}, 0},
      {{L"--jobs", L"1000", L"a.jpg"}, 0},
      {{L"--jobs", L"-2", L"a.jpg"}, 0},
      {{L"--jobs", L"+2", L"a.jpg"}, 0},
      {{L"--jobs", L"2x", L"a.jpg"}, 0},
      {{L"--jobs", L" 2", L"a.jpg"}, 0},
      {{L"a.jpg", L"--jobs"}, 0},
      {{L"--jobs=", L"a.jpg"}, 0},
  };
  for (const Case& c : cases) {
    std::wstring joined;
    for (const std::wstring& a : c.arguments) joined += L"[" + a + L"]";
    // A jobs of 0 means two things in the table. With a.jpg alone it is the default and accepted;
    // with more arguments, as in --jobs 0 a.jpg, it marks a refusal. A new refused row therefore
    // needs at least two arguments, and a new accepted row with 0 just one.
    const bool refused = c.jobs == 0 && c.arguments.size() > 1;
    try {
      const Arguments parsed = parse_arguments(c.arguments);
      EXPECT_FALSE(refused) << "accepted: " << to_utf8(joined);
      EXPECT_EQ(parsed.options.jobs, c.jobs) << to_utf8(joined);
    } catch (const UsageError& e) {
      // Both outcomes are checked against the flag: a throw is right only for a refused row, as a
      // normal return above is right only for an accepted one.
      EXPECT_TRUE(refused) << to_utf8(joined);
      EXPECT_EQ(e.message(), L"--jobs needs a number of pictures at once from 1 to 64") << to_utf8(joined);
    }
  }
  // The limits in the help are matched here beside those in the refusal above, so changing them
  // means changing both texts and the rows for 64 and 65.
  EXPECT_NE(usage_text().find(L"\n  --jobs N       work on N pictures at once (1 to 64;"), std::wstring::npos);
}

}  // namespace
}  // namespace tessary::batch
