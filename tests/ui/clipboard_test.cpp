// Which clipboard format a paste asks for: the owner's own picture format, never one the system would make.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <cstring>
#include <string>

#include <algorithm>
#include <optional>
#include <vector>

#include "ui/clipboard.h"

namespace tessary::ui {
namespace {

TEST(ClipboardFormat, TheFirstPictureFormatTheOwnerGaveIsAskedFor) {
  constexpr UINT png = 0xC123;  // a registered format's number
  struct Case {
    const char* name;
    std::vector<UINT> listed;
    std::optional<UINT> chosen;
  };
  const Case cases[] = {
      {"a bitmap given as CF_DIB, CF_DIBV5 and CF_BITMAP made from it", {CF_DIB, CF_BITMAP, CF_DIBV5}, CF_DIB},
      {"a bitmap given as CF_DIBV5 first", {CF_DIBV5, CF_DIB, CF_BITMAP}, CF_DIBV5},
      {"PNG first, as browsers and X programs give it", {CF_UNICODETEXT, png, CF_DIB, CF_DIBV5}, png},
      {"a bitmap before the PNG", {CF_DIB, png}, CF_DIB},
      {"text and a bitmap", {CF_UNICODETEXT, CF_LOCALE, CF_DIB}, CF_DIB},
      {"only a GDI bitmap", {CF_BITMAP}, std::nullopt},
      {"text only", {CF_UNICODETEXT, CF_TEXT}, std::nullopt},
      {"nothing", {}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(chosen_picture_format(c.listed, png), c.chosen) << c.name;
  // PNG not registered (0): never taken for a listed format.
  EXPECT_EQ(chosen_picture_format(std::vector<UINT>{0, CF_DIB}, 0), std::optional<UINT>(CF_DIB));
}

// A CF_HDROP block as another program may put it on the clipboard: the list's offset and its bytes as given.
void put_file_list(std::size_t offset, const std::vector<unsigned char>& list, std::size_t size) {
  const HGLOBAL memory = GlobalAlloc(GHND, size);
  ASSERT_NE(memory, nullptr);
  auto* bytes = static_cast<unsigned char*>(GlobalLock(memory));
  DROPFILES header{};
  header.pFiles = static_cast<DWORD>(offset);
  header.fWide = TRUE;
  std::memcpy(bytes, &header, std::min(size, sizeof(header)));
  if (offset < size) std::memcpy(bytes + offset, list.data(), std::min(list.size(), size - offset));
  GlobalUnlock(memory);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  SetClipboardData(CF_HDROP, memory);
  CloseClipboard();
}

std::vector<unsigned char> wide_list(const std::wstring& names) {
  std::vector<unsigned char> bytes(names.size() * sizeof(wchar_t));
  std::memcpy(bytes.data(), names.data(), bytes.size());
  return bytes;
}

// Several copied files are all taken, in order; a list that would run past its block is none (its bytes are
// never read past the block), whatever names it starts with.
TEST(ClipboardFiles, SeveralAreTakenAndAListPastItsBlockIsNone) {
  const std::wstring two = std::wstring(L"C:\\照片\\a.jpg") + L'\0' + L"D:\\b c.png" + L'\0' + L'\0';
  const std::vector<unsigned char> list = wide_list(two);
  put_file_list(sizeof(DROPFILES), list, sizeof(DROPFILES) + list.size());
  std::optional<ClipboardPicture> taken = read_clipboard_picture(nullptr);
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->files, (std::vector<std::wstring>{L"C:\\照片\\a.jpg", L"D:\\b c.png"}));

  // The same names without the empty one that ends the list, the block ending right after them.
  const std::vector<unsigned char> unended(list.begin(), list.end() - 2 * sizeof(wchar_t));
  put_file_list(sizeof(DROPFILES), unended, sizeof(DROPFILES) + unended.size());
  taken = read_clipboard_picture(nullptr);
  EXPECT_TRUE(!taken || taken->files.empty());
  // The list's offset past the block, or inside the header.
  put_file_list(1 << 20, list, sizeof(DROPFILES) + list.size());
  taken = read_clipboard_picture(nullptr);
  EXPECT_TRUE(!taken || taken->files.empty());
  put_file_list(4, list, sizeof(DROPFILES) + list.size());
  taken = read_clipboard_picture(nullptr);
  EXPECT_TRUE(!taken || taken->files.empty());
  // At the limit: the list's final NUL is the block's last character.
  put_file_list(sizeof(DROPFILES) + 2, list, sizeof(DROPFILES) + 2 + list.size());
  taken = read_clipboard_picture(nullptr);
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->files.size(), 2u);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
}

}  // namespace
}  // namespace tessary::ui
