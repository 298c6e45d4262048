// The picture on the clipboard taken as the decoder process takes it (write_clipboard_picture): its bytes written
// as they are, up to the limit in bytes and not one past it. The limit the decoder process uses (kMaxGivenBytes,
// 800 MB) is passed in smaller here, so the test holds kilobytes, not the largest picture.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "base/error.h"
#include "decode/clipboard_picture.h"
#include "support/temp_folder.h"

namespace tessary::decode {
namespace {

// The clipboard of the test's own making: `size` bytes (a pattern) in `format`, owned by a window of its own, as
// another program leaves it.
class OwnClipboard {
 public:
  OwnClipboard() : window_(CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr)) {}
  ~OwnClipboard() {
    if (OpenClipboard(window_)) {
      EmptyClipboard();
      CloseClipboard();
    }
    DestroyWindow(window_);
  }
  OwnClipboard(const OwnClipboard&) = delete;
  OwnClipboard& operator=(const OwnClipboard&) = delete;

  std::string set(UINT format, size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    EXPECT_TRUE(OpenClipboard(window_));
    EmptyClipboard();
    const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(memory), bytes.data(), size);
    GlobalUnlock(memory);
    EXPECT_NE(SetClipboardData(format, memory), nullptr);
    CloseClipboard();
    return bytes;
  }

 private:
  HWND window_;
};

TEST(ClipboardPicture, TakenUpToItsLimitInBytesAndRefusedOnePast) {
  constexpr std::uint64_t kLimit = 64 * 1024 + 3;
  const UINT png = png_clipboard_format();
  ASSERT_NE(png, 0u);
  OwnClipboard clipboard;
  test::TempFolder folder;
  struct Case {
    std::uint64_t size;
    bool taken;
  };
  int n = 0;
  for (const Case c : {Case{1, true}, Case{kLimit - 1, true}, Case{kLimit, true}, Case{kLimit + 1, false},
                       Case{kLimit + 4096, false}}) {
    const std::string given = clipboard.set(png, c.size);
    const std::wstring path = folder.path(L"pasted-" + std::to_wstring(++n));
    if (c.taken) {
      try {
        EXPECT_EQ(write_clipboard_picture(path, kLimit), PictureFormat::Png) << c.size;
      } catch (const Error& e) {
        ADD_FAILURE() << c.size << " bytes refused: " << e.what();
      }
      EXPECT_EQ(test::read_file(path), given) << c.size;
    } else {
      try {
        write_clipboard_picture(path, kLimit);
        ADD_FAILURE() << c.size << " bytes taken";
      } catch (const Error& e) {
        EXPECT_EQ(e.message(), Error(Msg::ClipboardPictureNotValid).message()) << c.size;
      }
      EXPECT_FALSE(std::filesystem::exists(path)) << c.size << ": nothing is written";
    }
  }
}

}  // namespace
}  // namespace tessary::decode
