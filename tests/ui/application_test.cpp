/*
 * Checks how the program titles itself and words its error boxes. Three tests run tables of input
 * and expected text through plain functions: one cuts a title from the executable's file name, the
 * others put a message into a language and close it where a mark is needed. The last test builds a
 * real Application and throws inside its guard, so the finished wording arrives at an error sink
 * that has to be installed beforehand.
 */
#include <gtest/gtest.h>

#include "ui/application.h"

namespace tessary::ui {
namespace {

struct TitleCase {
  const wchar_t* file_name;
  const wchar_t* title;
};

TEST(ApplicationTitle, IsTheFileNameUpToTheFirstDotWithTheRestLowerCase) {
  // The first character keeps its case, so "tessary.exe" and "TESSARY.EXE" give different titles.
  // "My.Tool.exe" stops at its first dot, and a name that begins with a dot leaves an empty title.
  const TitleCase cases[] = {
      {L"Tessary.exe", L"Tessary"}, {L"TESSARY.EXE", L"Tessary"}, {L"tessary.exe", L"tessary"},
      {L"My.Tool.exe", L"My"},      {L"NoDot", L"Nodot"},         {L".hidden.exe", L""},
      {L"ÄRGER.EXE", L"Ärger"},
  };
  for (const TitleCase& c : cases) EXPECT_EQ(application_title(c.file_name), c.title) << c.file_name;
}

struct FullStopCase {
  const wchar_t* message;
  const wchar_t* shown;
};

TEST(ErrorBoxText, AppendsAFullStopWhenTheLastCharacterSortsAfterIt) {
  // 'd' and '2' sort after '.' (0x2E) and gain a stop, while '!' (0x21) and ')' (0x29) sort before
  // it and stay as they are. '?' and "。" sort after it too, but count as closing marks already.
  // Empty text stays empty.
  const FullStopCase cases[] = {
      {L"Bitmap image is not valid", L"Bitmap image is not valid."},
      {L"Ends with a stop.", L"Ends with a stop."},
      {L"Question?", L"Question?"},  // a closing mark already
      {L"Bang!", L"Bang!"},
      {L"(in brackets)", L"(in brackets)"},  // ')' sorts before '.'
      {L"Unknown picture file extension (.psd)", L"Unknown picture file extension (.psd)"},
      {L"Version 2", L"Version 2."},
      {L"Cannot open file \"C:\\a.jpg\". 系统找不到指定的文件。", L"Cannot open file \"C:\\a.jpg\". 系统找不到指定的文件。"},
      {L"", L""},
  };
  for (const FullStopCase& c : cases) EXPECT_EQ(error_box_text(c.message, Language::English), c.shown) << c.message;
}

struct MessageCase {
  Message message;
  const wchar_t* english;
  const wchar_t* chinese;
};

// The message in the language asked for, closed with one mark: "。" in Chinese; the system's reason closes itself,
// and a verbatim part at the end is closed like the program's own words.
TEST(ErrorBoxText, InChineseClosesWithOneIdeographicFullStop) {
  // A closing bracket ends the English text as it is, but the Chinese "）" still gets its "。".
  const MessageCase cases[] = {
      {Message(Msg::BitmapNotValid), L"Bitmap image is not valid.", L"位图图像无效。"},
      {Message(Msg::UnknownExtension, L"png"), L"Unknown picture file extension (.png)", L"未知的图像文件扩展名（.png）。"},
      {Message(Msg::CannotOpenFile, L"C:\\a.jpg", L"系统找不到指定的文件。"),
       L"Cannot open file \"C:\\a.jpg\". 系统找不到指定的文件。", L"无法打开文件“C:\\a.jpg”。系统找不到指定的文件。"},
      {Message(Msg::CannotOpenFile, L"C:\\a.jpg", L"The system cannot find the file specified."),
       L"Cannot open file \"C:\\a.jpg\". The system cannot find the file specified.",
       L"无法打开文件“C:\\a.jpg”。The system cannot find the file specified."},
      {Message(Msg::UnexpectedErrorSaying, L"vector too long"), L"Unexpected error (vector too long)",
       L"意外错误（vector too long）。"},
      {Message(Msg::CannotDrawText, L"CreateFontIndirect", L"Not in the table"),
       L"Cannot draw text: CreateFontIndirect failed. Not in the table.",
       L"无法绘制文字：CreateFontIndirect 失败。Not in the table。"},
  };
  for (const MessageCase& c : cases) {
    EXPECT_EQ(error_box_text(c.message, Language::English), c.english);
    EXPECT_EQ(error_box_text(c.message, Language::Chinese), c.chinese) << c.english;
  }
}

TEST(Application, GuardShowsAnErrorAndCarriesOn) {
  Application app(GetModuleHandleW(nullptr));
  std::wstring shown;
  // The sink writes to `shown` by reference and has to be in place before guard() runs, because
  // the text is handed over during that call.
  app.set_error_sink([&](const std::wstring& text) { shown = text; });
  bool after = false;
  // The reason has no full stop here; the one expected below shows that guard() passes on the
  // finished box text and not the bare message.
  app.guard([] { throw Error(Msg::CannotOpenFile, L"C:\\x.jpg", L"The file is missing"); });
  after = true;
  EXPECT_TRUE(after);
  EXPECT_EQ(shown, L"Cannot open file \"C:\\x.jpg\". The file is missing.");
  EXPECT_EQ(application_window(), app.handle());
  EXPECT_NE(app.handle(), nullptr);
  // The window exists from construction on, but stays hidden.
  EXPECT_FALSE(IsWindowVisible(app.handle()));
  EXPECT_EQ(app.title(), L"test_ui");  // test_ui.exe: first character as it is
}

}  // namespace
}  // namespace tessary::ui
