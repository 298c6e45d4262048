#include "ui/clipboard.h"

#include <shellapi.h>

#include <utility>
#include <vector>

namespace tessary::ui {
std::optional<ClipboardPicture> read_clipboard_picture(HWND owner) {
  const decode::OpenClipboardScope open(owner);
  ClipboardPicture picture;
  if (IsClipboardFormatAvailable(CF_HDROP)) {
    if (const auto drop = static_cast<HDROP>(GetClipboardData(CF_HDROP));
        drop != nullptr && DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) > 0) {
      std::wstring path(DragQueryFileW(drop, 0, nullptr, 0) + 1, L'\0');
      path.resize(DragQueryFileW(drop, 0, path.data(), static_cast<UINT>(path.size())));
      if (!path.empty()) {
        picture.file = std::move(path);
        return picture;
      }
    }
  }
  // Only which formats there are: the decoder process asks for the chosen one's data itself.
  const std::vector<UINT> listed = decode::listed_clipboard_formats();
  if (!chosen_picture_format(listed, decode::png_clipboard_format())) return std::nullopt;
  return picture;
}

}  // namespace tessary::ui
