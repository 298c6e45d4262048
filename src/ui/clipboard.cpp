#include "ui/clipboard.h"

#include <shellapi.h>

#include <utility>
#include <vector>

namespace tessary::ui {
std::optional<ClipboardPicture> read_clipboard_picture(HWND owner) {
  const decode::OpenClipboardScope open(owner);
  ClipboardPicture picture;
  if (IsClipboardFormatAvailable(CF_HDROP)) {
    if (const auto drop = static_cast<HDROP>(GetClipboardData(CF_HDROP)); drop != nullptr) {
      const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < count; ++i) {
        std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
        path.resize(DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
        if (!path.empty()) picture.files.push_back(std::move(path));
      }
      if (!picture.files.empty()) return picture;
    }
  }
  // Only which formats there are: the decoder process asks for the chosen one's data itself.
  const std::vector<UINT> listed = decode::listed_clipboard_formats();
  if (!chosen_picture_format(listed, decode::png_clipboard_format())) return std::nullopt;
  return picture;
}

}  // namespace tessary::ui
