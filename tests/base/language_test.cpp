// The program's own messages in the user's language: each message worded from its line of the table with its
// parts in place, parts that are messages in the same language; and the flattened form in which a decoder
// process hands a message back, read as a stranger's.
#include <gtest/gtest.h>

#include <cwctype>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "pixels/image.h"
#include "base/language.h"
#include "base/message.h"
#include "decode/decode.h"
#include "support/pinned_language.h"
#include "support/temp_folder.h"

namespace tessary {
namespace {

struct Case {
  Message message;
  std::wstring english;
  std::wstring chinese;
};

Message damaged(const wchar_t* path, Msg kind, Message reason) {
  return Message(Msg::PictureDamaged, path, Message::without_parts(kind), std::move(reason));
}

TEST(Message, PutsItsPartsAndTheMessagesInsideItIntoEitherLanguage) {
  const std::wstring reason = system_message(ERROR_FILE_NOT_FOUND);
  const Case cases[] = {
      {Message(Msg::UnknownExtension, L"png"), L"Unknown picture file extension (.png)", L"未知的图像文件扩展名（.png）"},
      {Message(Msg::UnknownExtension, L""), L"Unknown picture file extension (.)", L"未知的图像文件扩展名（.）"},
      {file_open_error(L"C:\\照片\\a.jpg", ERROR_FILE_NOT_FOUND).structured(),
       L"Cannot open file \"C:\\照片\\a.jpg\". " + reason, L"无法打开文件“C:\\照片\\a.jpg”。" + reason},
      // Saving a set: the set's file or folder with the system's reason.
      {file_replace_error(L"D:\\out\\top.jpg", ERROR_FILE_NOT_FOUND).structured(),
       L"Cannot replace file \"D:\\out\\top.jpg\". " + reason, L"无法替换文件“D:\\out\\top.jpg”。" + reason},
      {folder_create_error(L"D:\\out", ERROR_FILE_NOT_FOUND).structured(), L"Cannot create folder \"D:\\out\". " + reason,
       L"无法创建文件夹“D:\\out”。" + reason},
      // Three levels: the message, the kind of picture, and the reader's reason with libjpeg's own words.
      {damaged(L"C:\\x.jpg", Msg::KindJpeg,
               Message(Msg::WithLibraryWords, Message(Msg::DataDamaged), L"Corrupt JPEG data: bad Huffman code")),
       L"The picture file \"C:\\x.jpg\" is damaged or not a JPEG picture. Its data is damaged (Corrupt JPEG data: bad "
       L"Huffman code).",
       L"图像文件“C:\\x.jpg”已损坏或不是JPEG 图像。数据已损坏（Corrupt JPEG data: bad Huffman code）。"},
      {damaged(L"C:\\a.png", Msg::KindPng, Message(Msg::Sentence, Message(Msg::FileEndsTooEarly))),
       L"The picture file \"C:\\a.png\" is damaged or not a PNG picture. The file ends too early.",
       L"图像文件“C:\\a.png”已损坏或不是PNG 图像。文件过早结束。"},
      // The decoder process and the checks of a file's own structure.
      {Message(Msg::DecoderStopped, L"C:\\b.tif", Message(Msg::DecoderEndedAbnormally, L"0xC0000005")),
       L"The picture decoder stopped on this file: \"C:\\b.tif\". It ended abnormally (code 0xC0000005).",
       L"图像解码器在处理此文件时停止：“C:\\b.tif”。它异常结束（代码 0xC0000005）。"},
      {damaged(L"C:\\c.tif", Msg::KindTiff, Message(Msg::FirstDirectoryPointsToItself)),
       L"The picture file \"C:\\c.tif\" is damaged or not a TIFF picture. Its first directory points to itself.",
       L"图像文件“C:\\c.tif”已损坏或不是TIFF 图像。其第一个目录指向自身。"},
      {Message(Msg::PictureOfUnreadKind, L"C:\\e.bmp", Message::without_parts(Msg::KindWindowsBitmap),
               Message(Msg::PixelsArePng)),
       L"The picture file \"C:\\e.bmp\" is a Windows bitmap of a kind this program does not read: its pixels are a "
       L"PNG picture.",
       L"图像文件“C:\\e.bmp”是本程序不能读取的一种Windows 位图：其像素是一幅 PNG 图像。"},
      // Sizes: width and height each in their place.
      {PictureTooLarge(20000, 10001).structured(), L"The picture is too large (20000 x 10001 pixels; at most 200 million)",
       L"图片太大（20000 x 10001 像素，最多 2 亿像素）"},
      {Message(Msg::RegionOutsidePicture, -1, 2, 30, 40, 5, 6),
       L"The region (-1, 2) - (30, 40) is not inside the 5 x 6 picture", L"区域 (-1, 2) - (30, 40) 不在 5 x 6 的图像之内"},
      // The batch tool's lines, with the message inside them.
      {Message(Msg::BatchFailed, 1, L"/2", L"d.bmp",
               damaged(L"C:\\d.bmp", Msg::KindWindowsBitmap, Message(Msg::HeaderGivesNegativeWidth, -64))),
       L"[1/2] d.bmp failed: The picture file \"C:\\d.bmp\" is damaged or not a Windows bitmap. Its header gives a "
       L"negative width, -64 pixels.",
       L"[1/2] d.bmp 失败：图像文件“C:\\d.bmp”已损坏或不是Windows 位图。其文件头给出的宽度为负数：-64 像素。"},
      {Message(Msg::BatchFailed, 2, L"/2", L"CON.jpg", Message(Msg::NameIsADevice, L"CON.jpg", L"CON")),
       L"[2/2] CON.jpg failed: The name \"CON.jpg\" is taken by the Windows device CON; Windows cannot use it for a "
       L"file or folder. Rename the file.",
       L"[2/2] CON.jpg 失败：名称“CON.jpg”是 Windows 设备 CON 的名称，Windows 不能用它作为文件或文件夹的名称。请给文件改名。"},
      {Message(Msg::BatchFailed, 1, L"/3", L"a.tif", Message(Msg::StoppedOnPicture, L"0xC0000005")),
       L"[1/3] a.tif failed: the program stopped on this picture (exception 0xC0000005)",
       L"[1/3] a.tif 失败：程序在处理此图像时停止（异常 0xC0000005）"},
      // A standard exception's own words are a part as they are.
      {Message(Msg::BatchFailed, 3, L"/4", L"坏.jpg", L"vector too long"), L"[3/4] 坏.jpg failed: vector too long",
       L"[3/4] 坏.jpg 失败：vector too long"},
      {Message(Msg::BatchStretched, 3, L"/4", L"p.jpg", 88, 49, 320, 480), L"[3/4] p.jpg is 88x49, stretched to 320x480",
       L"[3/4] p.jpg 为 88x49，已拉伸为 320x480"},
      {Message(Msg::BatchSummary, 2, 1, L"0.4"), L"Made 2, failed 1, 0.4 s", L"完成 2 个，失败 1 个，用时 0.4 秒"},
      {Message(Msg::ProgramSays, L"tessary-batch", Message(Msg::StoppedByException, L"0xC0000005")),
       L"tessary-batch: stopped by exception 0xC0000005", L"tessary-batch：因异常 0xC0000005 而停止"},
      {Message(Msg::CannotReadList, Message(Msg::StandardInput), L"管道已结束。"),
       L"Cannot read the list \"standard input\". 管道已结束。", L"无法读取清单“标准输入”。管道已结束。"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.message.text(Language::English), c.english);
    EXPECT_EQ(c.message.text(Language::Chinese), c.chinese) << to_utf8(c.english);
  }
}

// An error's message() is the English of its structure, and what() the same in UTF-8.
TEST(Message, AnErrorKeepsItsStructureAndSaysItInEnglish) {
  const Error error(Msg::PictureFileTooLarge, L"C:\\大.tif", 65500, 65500);
  EXPECT_EQ(error.structured().id(), Msg::PictureFileTooLarge);
  EXPECT_EQ(error.message(), L"The picture file \"C:\\大.tif\" is too large (65500 x 65500 pixels; at most 200 million)");
  EXPECT_EQ(std::string(error.what()), to_utf8(error.message()));
}

// Messages one inside the other, for the flattened form's limits: WithLibraryWords holds two parts, Sentence one.
Message tree(int depth) {
  if (depth == 1) return Message(Msg::WithLibraryWords, L"a", L"");
  return Message(Msg::WithLibraryWords, tree(depth - 1), tree(depth - 1));
}
Message sentences(int count, Message inside) {
  for (int i = 0; i < count; ++i) inside = Message(Msg::Sentence, std::move(inside));
  return inside;
}

TEST(FlattenedMessage, ComesBackAsItWas) {
  const Message messages[] = {
      Message(Msg::BitmapNotValid),
      file_open_error(L"C:\\照片\\a.jpg", ERROR_ACCESS_DENIED).structured(),
      damaged(L"", Msg::KindJpeg, Message(Msg::WithLibraryWords, Message(Msg::DataDamaged), L"")),
      Message(Msg::BatchStretched, 1, L"/2", std::wstring(65535, L'名'), 4, 5, 6, 7),
      sentences(Message::kMaxFlattenedDepth - 1, Message(Msg::Sentence, L"deep")),  // at the limit of depth
      Message(Msg::Sentence, tree(5)),  // 31 + 32 pieces and this one: at the limit of pieces
  };
  for (const Message& message : messages) {
    const std::optional<Message> back = Message::from_flattened(message.flattened());
    ASSERT_TRUE(back.has_value()) << to_utf8(message.english().substr(0, 80));
    EXPECT_TRUE(*back == message) << to_utf8(message.english().substr(0, 80));
    EXPECT_EQ(back->text(Language::Chinese), message.text(Language::Chinese));
  }
  // A text longer than 65535 characters is cut there.
  const Message longer(Msg::CannotOpenFile, std::wstring(65536, L'x'), L"");
  EXPECT_EQ(Message::from_flattened(longer.flattened())->english(),
            L"Cannot open file \"" + std::wstring(65535, L'x') + L"\". ");
}

// Units from a decoder process are read as they come: anything but exactly one message of the table is nothing.
TEST(FlattenedMessage, AnythingButOneWholeMessageIsRefused) {
  const wchar_t last = static_cast<wchar_t>(static_cast<unsigned>(Msg::Count));  // the last name's number plus one
  const std::wstring open = Message(Msg::CannotOpenFile, L"a", L"b").flattened();
  struct Hostile {
    const char* name;
    std::wstring units;
  };
  const Hostile cases[] = {
      {"nothing", L""},
      {"a text where a message starts", std::wstring{L'\0', 1, L'a'}},
      {"a part missing", open.substr(0, open.find(L'b') - 2)},
      {"a text running past the end", open.substr(0, open.size() - 1)},
      {"a text's length past the end", std::wstring{static_cast<wchar_t>(static_cast<unsigned>(Msg::CannotOpenFile) + 1),
                                                    L'\0', 0xFFFF, L'a'}},
      {"units left over", open + L'\0'},
      {"two messages", open + open},
      {"one message too deep", sentences(Message::kMaxFlattenedDepth, Message(Msg::Sentence, L"deep")).flattened()},
      {"one piece too many, a text", Message(Msg::Sentence, Message(Msg::Sentence, tree(5))).flattened()},
      {"one piece too many, a message", Message(Msg::WithLibraryWords, tree(5), Message(Msg::BitmapNotValid)).flattened()},
  };
  for (const Hostile& c : cases) EXPECT_FALSE(Message::from_flattened(c.units).has_value()) << c.name;
  // The last name of the table, with an empty text for each of its parts, is a message; the number after it is none.
  std::wstring at_the_end{last};
  for (int k = 0; k < part_count(static_cast<Msg>(last - 1)); ++k) at_the_end += std::wstring{L'\0', L'\0'};
  EXPECT_TRUE(Message::from_flattened(at_the_end).has_value());
  at_the_end[0] = static_cast<wchar_t>(last + 1);
  EXPECT_FALSE(Message::from_flattened(at_the_end).has_value());
  // Every cut of a whole message is refused, each unit read no further than the units given.
  const std::wstring whole = Message(Msg::BatchFailed, 1, L"/2", L"d.bmp",
                                     damaged(L"C:\\d.bmp", Msg::KindWindowsBitmap, Message(Msg::WidthZero)))
                                 .flattened();
  for (std::size_t n = 0; n < whole.size(); ++n)
    EXPECT_FALSE(Message::from_flattened(std::wstring_view(whole).substr(0, n)).has_value()) << n;
}

// The errors the readers really raise come out with no English left but the path and the kind's name.
TEST(Message, RealReaderErrorsComeOutInChinese) {
  test::TempFolder folder;
  const std::wstring damaged_file = folder.path(L"a.bmp");
  test::write_file(damaged_file, "BM this is not a bitmap at all, only words");
  const std::wstring missing = folder.path(L"missing.tif");
  for (const std::wstring& path : {damaged_file, missing}) {
    try {
      decode::decode_picture_file(path, decode::format_for_path(path));
      ADD_FAILURE() << "decoded " << to_utf8(path);
    } catch (const Error& e) {
      std::wstring text = e.structured().text(Language::Chinese);
      const size_t at = text.find(path);
      ASSERT_NE(at, std::wstring::npos) << to_utf8(text);
      text.erase(at, path.size());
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
  }
  {
    test::PinnedLanguage en(L"en");
    EXPECT_EQ(message_language(), Language::English);
  }
}

}  // namespace
}  // namespace tessary
