// The program's own messages in the user's language: the wording table applied to the messages as the program
// builds them, parts and nested messages included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>

#include "decode/decode.h"
#include "base/error.h"
#include "base/language.h"
#include "support/pinned_language.h"
#include "support/temp_folder.h"

namespace tessary {
namespace {

struct Case {
  std::wstring english;
  std::wstring chinese;
};

TEST(Localised, PutsMessagesAndTheirPartsIntoChinese) {
  const std::wstring reason = system_message(ERROR_FILE_NOT_FOUND);
  const Case cases[] = {
      {L"Unknown picture file extension (.psd)", L"未知的图像文件扩展名（.psd）"},
      {L"Unknown picture file extension (.)", L"未知的图像文件扩展名（.）"},
      {file_open_error(L"C:\\照片\\a.jpg", ERROR_FILE_NOT_FOUND).message(), L"无法打开文件“C:\\照片\\a.jpg”。" + reason},
      {file_create_error(L"D:\\out\\top.jpg", ERROR_FILE_NOT_FOUND).message(), L"无法创建文件“D:\\out\\top.jpg”。" + reason},
      // Saving a set: the set's file or folder with the system's reason.
      {file_replace_error(L"D:\\out\\top.jpg", ERROR_FILE_NOT_FOUND).message(), L"无法替换文件“D:\\out\\top.jpg”。" + reason},
      {folder_create_error(L"D:\\out", ERROR_FILE_NOT_FOUND).message(), L"无法创建文件夹“D:\\out”。" + reason},
      // Three levels: the message, the kind of picture, and WIC's reason with its code.
      {L"The picture file \"C:\\x.jpg\" is damaged or not a JPEG picture. Its data is damaged (WIC error 0x88982F61).",
       L"图像文件“C:\\x.jpg”已损坏或不是JPEG 图像。数据已损坏（WIC 错误 0x88982F61）。"},
      {L"The picture file \"C:\\a.ico\" is damaged or not an icon. The file ends too early (WIC error 0x80070026).",
       L"图像文件“C:\\a.ico”已损坏或不是图标。文件过早结束（WIC 错误 0x80070026）。"},
      // The decoder child and the checks of a file's own structure.
      {L"The picture decoder stopped on this file: \"C:\\b.tif\". It ended abnormally (code 0xC0000005).",
       L"图像解码器在处理此文件时停止：“C:\\b.tif”。它异常结束（代码 0xC0000005）。"},
      {L"The picture file \"C:\\c.tif\" is damaged or not a TIFF picture. Its first directory points to itself.",
       L"图像文件“C:\\c.tif”已损坏或不是TIFF 图像。其第一个目录指向自身。"},
      {L"The picture file \"C:\\d.bmp\" is damaged or not a Windows bitmap. Its header gives a negative width, -64 "
       L"pixels.",
       L"图像文件“C:\\d.bmp”已损坏或不是Windows 位图。其文件头给出的宽度为负数：-64 像素。"},
      {L"[1/2] d.bmp failed: The picture file \"C:\\d.bmp\" is damaged or not a Windows bitmap. Its header gives a "
       L"negative width, -64 pixels.",
       L"[1/2] d.bmp 失败：图像文件“C:\\d.bmp”已损坏或不是Windows 位图。其文件头给出的宽度为负数：-64 像素。"},
      {L"[2/2] CON.jpg failed: The name \"CON.jpg\" is taken by the Windows device CON; Windows cannot use it for a "
       L"file or folder. Rename the file.",
       L"[2/2] CON.jpg 失败：名称“CON.jpg”是 Windows 设备 CON 的名称，Windows 不能用它作为文件或文件夹的名称。请给文件改名。"},
      // Names Windows cannot use.
      {L"The name \"CON.jpg\" is taken by the Windows device CON; Windows cannot use it for a file or folder. Rename "
       L"the file.",
       L"名称“CON.jpg”是 Windows 设备 CON 的名称，Windows 不能用它作为文件或文件夹的名称。请给文件改名。"},
      {L"The name \"a.jpg.\" ends in a dot or a space, which Windows drops from file and folder names. Rename the file.",
       L"名称“a.jpg.”以句点或空格结尾，Windows 会从文件和文件夹的名称中去掉它们。请给文件改名。"},
      // The batch tool's lines, with the message inside them.
      {L"[2/3] 坏.jpg failed: Bitmap image is not valid", L"[2/3] 坏.jpg 失败：位图图像无效"},
      {L"[1/3] a.tif failed: the program stopped on this picture (exception 0xC0000005)",
       L"[1/3] a.tif 失败：程序在处理此图像时停止（异常 0xC0000005）"},
      {L"tessary-batch: stopped by exception 0xC0000005", L"tessary-batch：因异常 0xC0000005 而停止"},
      {L"Made 2, failed 1, 0.4 s", L"完成 2 个，失败 1 个，用时 0.4 秒"},
      {L"tessary-batch: unknown option --x\nTry 'tessary-batch --help'.",
       L"tessary-batch：未知选项 --x\n用“tessary-batch --help”查看用法。"},
      // Not in the table: as it is.
      {L"Something nobody wrote down", L"Something nobody wrote down"},
      {L"", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(localised(c.english, Language::Chinese), c.chinese) << to_utf8(c.english);
    EXPECT_EQ(localised(c.english, Language::English), c.english) << to_utf8(c.english);
  }
}

// Every wording's parts are the same in both languages, so that no part is lost or made up.
TEST(Localised, EveryWordingHasTheSamePartsInBothLanguages) {
  auto parts = [](std::wstring_view text) {
    std::wstring found;
    for (size_t i = 0; i + 2 < text.size(); ++i)
      if (text[i] == L'{' && text[i + 2] == L'}') found += text[i + 1];
    std::sort(found.begin(), found.end());
    return found;
  };
  for (const Wording& w : message_catalogue()) {
    EXPECT_EQ(parts(w.english), parts(w.chinese)) << to_utf8(w.english);
    EXPECT_NE(std::wstring_view(w.english), std::wstring_view(w.chinese)) << to_utf8(w.english);
  }
}

// The errors the decoder really raises come out with no English left but the path and WIC's code.
TEST(Localised, RealDecoderErrorsComeOutInChinese) {
  test::TempFolder folder;
  const std::wstring damaged = folder.path(L"a.bmp");
  test::write_file(damaged, "BM this is not a bitmap at all, only words");
  const std::wstring missing = folder.path(L"missing.tif");
  for (const std::wstring& path : {damaged, missing}) {
    try {
      decode::decode_picture_file(path, decode::format_for_path(path));
      ADD_FAILURE() << "decoded " << to_utf8(path);
    } catch (const Error& e) {
      std::wstring text = localised(e.message(), Language::Chinese);
      const size_t at = text.find(path);
      ASSERT_NE(at, std::wstring::npos) << to_utf8(text);
      text.erase(at, path.size());
      const size_t wic = text.find(L"WIC");
      if (wic != std::wstring::npos) text.erase(wic);
      for (const std::wstring_view name : {L"Windows", L"JPEG", L"TIFF"}) {
        for (size_t n = text.find(name); n != std::wstring::npos; n = text.find(name)) text.erase(n, name.size());
      }
      for (size_t i = 0; i + 1 < text.size(); ++i)
        EXPECT_FALSE(iswalpha(text[i]) && text[i] < 0x80 && iswalpha(text[i + 1]) && text[i + 1] < 0x80)
            << "English left in " << to_utf8(text);
    }
  }
}

TEST(MessageLanguage, IsPinnedByTheEnvironment) {
  {
    test::PinnedLanguage zh(L"zh");
    EXPECT_EQ(message_language(), Language::Chinese);
    EXPECT_EQ(localised(L"Bitmap image is not valid"), L"位图图像无效");
  }
  {
    test::PinnedLanguage en(L"en");
    EXPECT_EQ(message_language(), Language::English);
    EXPECT_EQ(localised(L"Bitmap image is not valid"), L"Bitmap image is not valid");
  }
}

}  // namespace
}  // namespace tessary
