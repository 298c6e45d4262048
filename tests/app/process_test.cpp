// The Process command as the window runs it, on a program folder of the test's own: the saved set, the
// size question, repeat runs, and the state each failure leaves on screen and on disk.
#include <gtest/gtest.h>

#include "app/status_line.h"
#include "base/files.h"
#include "form_fixture.h"
#include "pipeline/bmp.h"
#include "decode/decode.h"
#include "pipeline/output_set.h"
#include "pipeline/wall_geometry.h"
#include "ui/application.h"
#include "win/gdi.h"
#include "win/kernel.h"

namespace tessary {
namespace {

using tessary::Image;

// Every pixel differs from its neighbours and nothing is symmetric, so a shifted, flipped or swapped piece shows.
Image pattern(std::int32_t width, std::int32_t height, unsigned seed) {
  // The seed shifts red and blue only, while green depends on the row alone. With seed 1 the pixel
  // at (5, 0) is red 16, green 0, blue 6. Two pictures of one size but different seeds therefore
  // differ, which tells a new set from an old one.
  Image image(width, height);
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      image.at(x, y) = tessary::rgb((x * 3 + seed) & 0xFF, (y * 5 + 1) & 0xFE, (x + 2 * y + seed) & 0xFF);
    }
  }
  return image;
}

// Pictures live in a temporary folder apart from the program folder. A set is saved under the
// program folder in a folder named after the picture file, so a picture kept there would occupy
// that very name; one test below does this on purpose.
class ProcessTest : public test::FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    pictures_ = std::make_unique<test::TempFolder>();
    // Process reads this header picture from the program folder. Tests that want the header step
    // to fail delete or overwrite it before calling process().
    pipeline::write_bmp_file(folder_.path(L"logo.bmp"), pattern(32, 16, 7));
  }

  // Writes bitmap data whatever extension the name has, and returns the full path for open().
  // Using a name again replaces the earlier file, which is how a test offers a changed picture
  // under the same name.
  std::wstring picture(const std::wstring& name, std::int32_t width, std::int32_t height, unsigned seed = 1) {
    const std::wstring path = pictures_->path(name);
    pipeline::write_bmp_file(path, pattern(width, height, seed));
    return path;
  }

  // Neither this nor process() returns a result. Tests look afterwards at errors_, questions_, the
  // form's boxes and the disk.
  void open(const std::wstring& path) { run([&] { form_->OpenPicture(path); }); }
  void process() { run([&] { form_->Button3Click(); }); }

  std::wstring scratch() const { return folder_.path(L"temp.bmp"); }
  // Plain concatenation, so folder() has to end in a backslash. The picture's extension stays in
  // the folder name: photo.bmp gives a folder called photo.bmp.
  std::wstring output(const std::wstring& picture_name) const { return folder_.folder() + picture_name; }

  std::unique_ptr<test::TempFolder> pictures_;
};

TEST_F(ProcessTest, A320x480PictureGoesToTheSavedSetWithoutAQuestion) {
  const std::wstring path = picture(L"photo.bmp", 320, 480);
  open(path);
  process();
  ASSERT_TRUE(errors_.empty()) << to_utf8(errors_.front());
  EXPECT_TRUE(questions_.empty());

  const std::wstring out = output(L"photo.bmp");
  EXPECT_EQ(test::read_file(out + L"\\top.jpg").size(), 512054u);
  const Image top = pipeline::read_bmp_file(out + L"\\top.jpg");
  EXPECT_EQ(top, form_->Image3->picture().image());
  for (int k = 1; k <= 8; ++k) {
    const std::wstring file = out + L"\\" + pipeline::tile_file_name(k);
    EXPECT_EQ(test::read_file(file).size(), 25654u) << k;
    EXPECT_EQ(pipeline::read_bmp_file(file), form_->tile_box(k).picture().image()) << k;
  }
  // The pieces continue the picture: top rows 80-399 are picture rows 0-319 (outside the badges), tile 1 is
  // picture rows 320-399 of columns 0-79.
  const Image source = pattern(320, 480, 1);
  EXPECT_EQ(top.at(5, 80), source.at(5, 0));
  EXPECT_EQ(top.at(319, 399), source.at(319, 319));
  EXPECT_EQ(form_->tile_box(1).picture().image().at(0, 0), source.at(0, 320));
  EXPECT_EQ(form_->tile_box(8).picture().image().at(0, 0), source.at(240, 400));

  EXPECT_FALSE(file_exists(scratch()));
  const std::wstring status = form_->Label1->text();
  EXPECT_NE(status.find(L":文件已经保存至："), std::wstring::npos) << to_utf8(status);
  EXPECT_TRUE(status.ends_with(folder_.folder() + L"photo.bmp\\")) << to_utf8(status);
}

TEST_F(ProcessTest, TwoRunsGiveTheSameFilesAndOnlyTheFirstAsks) {
  // Exactly twice 320 x 480 in both directions: the question depends on the size itself, and
  // matching proportions do not avoid it.
  open(picture(L"big.bmp", 640, 960));
  process();
  ASSERT_EQ(questions_.size(), 1u);
  // The designed question, then the way to keep the proportions.
  EXPECT_TRUE(questions_[0].starts_with(L"您选择的图像不是320x480的图片,切片后可能造成失真,确定继续操作吗？"))
      << to_utf8(questions_[0]);
  EXPECT_NE(questions_[0].find(L"“保持比例”"), std::wstring::npos) << to_utf8(questions_[0]);
  EXPECT_EQ(form_->Image1->picture().width(), 320);  // the source box now holds the normalised picture
  std::vector<std::string> first;
  const std::wstring out = output(L"big.bmp");
  // The first element is spelled as std::wstring so that both have one type; a bare literal beside
  // a wstring would leave the list's type undeducible.
  for (const std::wstring& name : {std::wstring(L"top.jpg"), pipeline::tile_file_name(8)}) {
    first.push_back(test::read_file(out + L"\\" + name));
  }
  // Runs without opening the picture again. The source box already holds 320 x 480 pixels, so no
  // question is due, and the files must match byte for byte.
  process();
  EXPECT_EQ(questions_.size(), 1u);
  EXPECT_EQ(test::read_file(out + L"\\top.jpg"), first[0]);
  EXPECT_EQ(test::read_file(out + L"\\" + pipeline::tile_file_name(8)), first[1]);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(ProcessTest, DecliningTheSizeQuestionChangesNothing) {
  open(picture(L"wide.bmp", 640, 480));
  answer_ = ui::Answer::No;
  process();
  EXPECT_EQ(questions_.size(), 1u);
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(form_->Image1->picture().width(), 640);
  EXPECT_TRUE(form_->Image2->picture().empty());
  EXPECT_TRUE(form_->Image3->picture().empty());
  EXPECT_FALSE(file_exists(scratch()));
  EXPECT_FALSE(file_exists(output(L"wide.bmp")));
  EXPECT_EQ(form_->Label1->text(), L"");
}

TEST_F(ProcessTest, ProcessRightAfterStartWorksOnThePlaceholderAfterAsking) {
  process();
  EXPECT_EQ(questions_.size(), 1u);
  EXPECT_TRUE(errors_.empty());
  // Never opened: the set goes straight into the program folder, and the status line ends in two backslashes.
  EXPECT_TRUE(file_exists(folder_.path(L"top.jpg")));
  EXPECT_TRUE(form_->Label1->text().ends_with(folder_.folder() + L"\\"));
}

TEST_F(ProcessTest, UncheckingTheBadgeOptionRemovesTheBadgesFromTheNextTopPiece) {
  open(picture(L"photo.bmp", 320, 480));
  process();
  // A reference into the form's own picture. It must be read before the second process() replaces
  // that picture.
  const Image& with_badges = form_->Image3->picture().image();
  const tessary::Rect badge = pipeline::kCertifiedBadgeRect;
  const Image source = pattern(320, 480, 1);
  // Samples a point 10 pixels inside the badge. The top piece has 80 rows above the picture, so
  // subtracting 80 gives the matching source row.
  EXPECT_NE(with_badges.at(badge.left + 10, badge.top + 10), source.at(badge.left + 10, badge.top + 10 - 80));
  form_->CheckBox1->set_checked(false);
  process();
  const Image top = pipeline::read_bmp_file(output(L"photo.bmp") + L"\\top.jpg");
  for (std::int32_t y = 80; y < 400; ++y) {
    // ASSERT stops at the first wrong pixel; EXPECT could report up to 320 x 320 failures.
    for (std::int32_t x = 0; x < 320; ++x) ASSERT_EQ(top.at(x, y), source.at(x, y - 80)) << x << "," << y;
  }
}

TEST_F(ProcessTest, AnAmpersandInThePictureNameShowsAsItself) {
  open(picture(L"a&b.bmp", 320, 480));
  process();
  ASSERT_TRUE(errors_.empty());
  EXPECT_TRUE(form_->Label1->text().ends_with(L"a&b.bmp\\"));
  // The text alone would not prove the display: without SS_NOPREFIX a static control takes the
  // ampersand as a mnemonic mark and underlines the next letter instead of drawing it.
  EXPECT_TRUE(GetWindowLongPtrW(form_->Label1->hwnd(), GWL_STYLE) & SS_NOPREFIX);
}

TEST_F(ProcessTest, AMetafileEndsProcessWithTheConversionErrorAndChangesNothing) {
  const std::wstring path = pictures_->path(L"drawing.emf");
  const HDC dc = CreateEnhMetaFileW(nullptr, path.c_str(), nullptr, nullptr);
  Rectangle(dc, 0, 0, 50, 50);
  win::EnhMetafile(CloseEnhMetaFile(dc)).reset();  // the file is complete; its handle is not needed
  open(path);
  ASSERT_TRUE(form_->Image1->picture().is_metafile());
  process();
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], decode::metafile_conversion_error().message() + L".");
  EXPECT_TRUE(questions_.empty());
  EXPECT_TRUE(form_->Image1->picture().is_metafile());
  EXPECT_TRUE(form_->Image2->picture().empty());
  EXPECT_FALSE(file_exists(scratch()));
}

TEST_F(ProcessTest, AnUnwritableProgramFolderEndsProcessWithTheFileCreationError) {
  // A program folder that cannot hold files: its parent is a file.
  test::write_file(folder_.path(L"blocked"), "a file, not a folder");
  make_form(folder_.path(L"blocked") + L"\\");
  open(picture(L"photo.bmp", 640, 960));
  process();
  ASSERT_EQ(errors_.size(), 1u);
  // Only the start is compared, up to the path and the full stop, so the reason that follows is
  // left open.
  EXPECT_TRUE(errors_[0].starts_with(L"Cannot create file \"" + folder_.path(L"blocked") + L"\\temp.bmp\". "))
      << to_utf8(errors_[0]);
  // Still 640 wide: the scratch file fails before the source box receives the normalised picture.
  // With a bad header file the failure comes later and the box is already 320 wide.
  EXPECT_EQ(form_->Image1->picture().width(), 640);
  EXPECT_TRUE(form_->Image2->picture().empty());
}

struct BadHeader {
  const char* what;
  const char* content;  // nullptr: no logo.bmp at all
  const wchar_t* message_start;
};

TEST_F(ProcessTest, ABadHeaderFileEndsProcessAfterNormalisingAndRemovesTheScratchFile) {
  const BadHeader cases[] = {
      {"missing", nullptr, L"Cannot open file \""},
      {"not a bitmap", "\x89PNG\r\n\x1a\n not really", L"Bitmap image is not valid."},
      {"empty", "", L"Bitmap image is not valid."},
  };
  for (const BadHeader& c : cases) {
    SCOPED_TRACE(c.what);
    errors_.clear();
    make_form();
    DeleteFileW(folder_.path(L"logo.bmp").c_str());
    if (c.content != nullptr) test::write_file(folder_.path(L"logo.bmp"), c.content);
    open(picture(L"photo.bmp", 640, 960));
    process();
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_TRUE(errors_[0].starts_with(c.message_start)) << to_utf8(errors_[0]);
    EXPECT_EQ(form_->Image1->picture().width(), 320);  // already normalised
    EXPECT_TRUE(form_->Image2->picture().empty());
    EXPECT_FALSE(file_exists(scratch()));
    EXPECT_FALSE(file_exists(output(L"photo.bmp")));
  }
}

TEST_F(ProcessTest, APictureInTheProgramFolderGetsItsSetInAFolderBesideIt) {
  // The picture itself stands where its set's folder would be made: the set goes next to it, and the picture,
  // the status line's link and the next run all use that folder.
  const std::wstring inside = folder_.path(L"inside.bmp");
  pipeline::write_bmp_file(inside, pattern(320, 480, 9));
  const std::string picture_bytes = test::read_file(inside);
  open(inside);
  process();
  ASSERT_TRUE(errors_.empty()) << to_utf8(errors_.front());
  const std::wstring out = output(L"inside.bmp 的拼图");
  EXPECT_EQ(pipeline::read_bmp_file(out + L"\\top.jpg"), form_->Image3->picture().image());
  EXPECT_EQ(test::folder_files(out).size(), 9u);
  EXPECT_EQ(test::read_file(inside), picture_bytes);
  EXPECT_FALSE(file_exists(scratch()));
  EXPECT_TRUE(form_->Label1->text().ends_with(out + L"\\")) << to_utf8(form_->Label1->text());
  run([&] { form_->Label1Click(); });
  ASSERT_EQ(opened_folders_.size(), 1u);
  EXPECT_EQ(opened_folders_[0], out);
  process();
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(test::folder_files(out).size(), 9u);
}

TEST_F(ProcessTest, ASetThatCannotBeReplacedStaysAsItWasAndTheErrorSaysWhy) {
  open(picture(L"photo.bmp", 320, 480, 1));
  process();
  ASSERT_TRUE(errors_.empty());
  const std::wstring out = output(L"photo.bmp");
  const auto before = test::folder_files(out);
  const std::wstring old_status = form_->Label1->text();

  // Another program holds bottom6.jpg open without sharing it while a new picture of that name is processed.
  win::KernelHandle held(
      CreateFileW((out + L"\\bottom6.jpg").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held);
  open(picture(L"photo.bmp", 320, 480, 50));
  process();
  held.reset();
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], ui::error_box_text(file_replace_error(out + L"\\bottom6.jpg", ERROR_SHARING_VIOLATION).message(),
                                           Language::English));
  EXPECT_TRUE(test::same_files(test::folder_files(out), before));
  EXPECT_EQ(form_->Label1->text(), old_status);
  EXPECT_FALSE(file_exists(scratch()));

  // Once it is let go, the same command saves the new set.
  errors_.clear();
  process();
  ASSERT_TRUE(errors_.empty());
  EXPECT_EQ(pipeline::read_bmp_file(out + L"\\top.jpg"), form_->Image3->picture().image());
  EXPECT_EQ(test::folder_files(out).size(), 9u);
}

struct BadPicture {
  const char* what;
  const wchar_t* name;
  // A std::string and not a char pointer, because the bitmap header contains zero bytes that would
  // cut a C string short.
  std::string content;
  const wchar_t* message_start;
};

TEST_F(ProcessTest, OpenFailuresKeepThePreviousPicture) {
  std::string absurd_bmp(54, '\0');  // a bitmap header declaring 65500 x 65500 at 32 bpp
  // Sizes are little-endian: 0xDC, 0xFF is 220 + 255 x 256 = 65500. The pixels would need about 17
  // billion bytes, more than 32 bits can count, while the file holds 54. Bytes after these 30 stay
  // zero.
  const unsigned char header[] = {'B', 'M', 54, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                                  0xDC, 0xFF, 0, 0, 0xDC, 0xFF, 0, 0, 1, 0, 32, 0};
  std::copy(std::begin(header), std::end(header), absurd_bmp.begin());
  const BadPicture cases[] = {
      {"missing", L"gone.jpg", "", L"Cannot open file \""},
      {"damaged", L"broken.jpg", std::string("\xFF\xD8\xFF\xE0garbage", 11), L"The picture file \""},
      {"empty", L"empty.jpg", "", L"The picture file \""},
      {"absurd size", L"huge.bmp", absurd_bmp, L"The picture file \""},
      {"unknown extension", L"photo.psd", "x", L"Unknown picture file extension (.psd)"},
  };
  for (const BadPicture& c : cases) {
    SCOPED_TRACE(c.what);
    errors_.clear();
    const std::wstring path = pictures_->path(c.name);
    // The conversion to std::string compares text; comparing two char pointers would compare
    // addresses.
    if (std::string(c.what) != "missing") test::write_file(path, c.content);
    open(path);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_TRUE(errors_[0].starts_with(c.message_start)) << to_utf8(errors_[0]);
    // The form is not rebuilt between cases, so the placeholder has to survive all the failures in
    // a row.
    EXPECT_EQ(form_->Image1->picture().width(), 88);  // still the placeholder
  }
}

// The set is named after the picture the source box shows: after an open that fails, the last picture opened
// (or, when none was, the program folder's own set), never the file that failed to open.
TEST_F(ProcessTest, AFailedOpenDoesNotRenameTheSet) {
  open(pictures_->path(L"gone.jpg"));
  ASSERT_EQ(errors_.size(), 1u);
  process();
  EXPECT_EQ(errors_.size(), 1u);
  EXPECT_TRUE(file_exists(folder_.path(L"top.jpg")));
  EXPECT_FALSE(file_exists(output(L"gone.jpg")));
  EXPECT_TRUE(form_->Label1->text().ends_with(folder_.folder() + L"\\")) << to_utf8(form_->Label1->text());

  open(picture(L"photo.bmp", 320, 480));
  for (const wchar_t* failed : {L"gone.jpg", L"photo.psd"}) {
    SCOPED_TRACE(to_utf8(failed));
    errors_.clear();
    open(pictures_->path(failed));
    ASSERT_EQ(errors_.size(), 1u);
    process();
    EXPECT_EQ(errors_.size(), 1u) << to_utf8(errors_.back());
    EXPECT_TRUE(file_exists(output(L"photo.bmp") + L"\\top.jpg"));
    EXPECT_FALSE(file_exists(output(failed)));
    EXPECT_TRUE(form_->Label1->text().ends_with(output(L"photo.bmp") + L"\\")) << to_utf8(form_->Label1->text());
  }
}

// The decoder child made to crash or hang (the test switch): the error box names the file, the picture shown
// stays, and the window opens and processes the next picture as usual.
TEST_F(ProcessTest, ADecoderThatCrashesOrHangsIsAnErrorAndTheWindowGoesOn) {
  const std::wstring first = picture(L"first.bmp", 320, 480, 1);
  const std::wstring second = picture(L"second.bmp", 320, 480, 2);
  open(first);
  ASSERT_TRUE(errors_.empty()) << to_utf8(errors_.front());
  // A copy, so the later comparison is not the form's picture against itself.
  const Image shown = form_->Image1->picture().pixels();
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {{L"crash", L"It ended abnormally (code 0xC0000005)."},
                                                             {L"hang", L"It took longer than 3 seconds."}};
  for (const auto& [fault, reason] : cases) {
    SCOPED_TRACE(to_utf8(fault));
    errors_.clear();
    SetEnvironmentVariableW(L"TESSARY_TEST_DECODER_FAULT", fault);
    open(second);
    // Cleared before the first assertion: a failed ASSERT leaves the test at once, and the
    // variable would stay set for the tests that follow in this process.
    SetEnvironmentVariableW(L"TESSARY_TEST_DECODER_FAULT", nullptr);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0], L"The picture decoder stopped on this file: \"" + second + L"\". " + reason);
    EXPECT_TRUE(form_->Image1->picture().pixels() == shown);
  }
  errors_.clear();
  open(second);
  process();
  ASSERT_TRUE(errors_.empty()) << to_utf8(errors_.front());
  EXPECT_TRUE(pipeline::read_bmp_file(output(L"second.bmp") + L"\\bottom8.jpg").size() == (tessary::Size{80, 80}));
}

TEST_F(ProcessTest, ACapitalisedExtensionLoads) {
  const std::wstring path = picture(L"PHOTO.BMP", 320, 480);
  open(path);
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(form_->Image1->picture().width(), 320);
  // The dialog keeps the path with its capitals, though the extension is matched without regard to
  // case.
  EXPECT_EQ(form_->OpenPictureDialog1.file_name(), path);
}

TEST(StatusLine, WritesTheDateAloneAtMidnight) {
  // The third SYSTEMTIME field is the weekday (2, Tuesday) and the fourth the day of the month
  // (15); the time fields follow.
  SYSTEMTIME midnight{2026, 12, 2, 15, 0, 0, 0, 0};
  SYSTEMTIME afternoon{2026, 12, 2, 15, 13, 5, 9, 0};
  const std::wstring date = format_local_date_time(midnight);
  // The date format follows the user's settings, so the test looks for the absence of a colon and
  // then builds its other expectations from this result.
  EXPECT_EQ(date.find(L':'), std::wstring::npos) << to_utf8(date);
  const std::wstring full = format_local_date_time(afternoon);
  EXPECT_TRUE(full.starts_with(date + L" ")) << to_utf8(full);
  EXPECT_NE(full.find(L":05:09"), std::wstring::npos) << to_utf8(full);  // 24- or 12-hour clock
  EXPECT_EQ(saved_status_text(midnight, L"C:\\tool\\", L"a.bmp"), date + L":文件已经保存至：C:\\tool\\a.bmp\\");
}

}  // namespace
}  // namespace tessary
