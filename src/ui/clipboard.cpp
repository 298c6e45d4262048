#include "ui/clipboard.h"

#include <shellapi.h>
#include <shlobj.h>

#include <utility>
#include <vector>

namespace tessary::ui {
namespace {

// Whether a CF_HDROP block another program put on the clipboard is one DragQueryFile can read without leaving
// it: the DROPFILES header inside the block, its list starting after the header and ending, with an empty name,
// inside the block.
bool drop_list_within(HDROP drop) {
  const SIZE_T size = GlobalSize(drop);
  if (size < sizeof(DROPFILES)) return false;
  const auto* header = static_cast<const DROPFILES*>(GlobalLock(drop));
  if (header == nullptr) return false;
  bool ended = false;
  if (header->pFiles >= sizeof(DROPFILES) && header->pFiles < size) {
    const auto* list = reinterpret_cast<const unsigned char*>(header) + header->pFiles;
    const size_t bytes = size - header->pFiles;
    const size_t unit = header->fWide ? sizeof(wchar_t) : 1;
    // Two NUL characters in a row, or a NUL first (an empty list).
    bool after_nul = true;
    for (size_t at = 0; at + unit <= bytes && !ended; at += unit) {
      const bool nul = unit == 1 ? list[at] == 0 : (list[at] == 0 && list[at + 1] == 0);
      ended = nul && after_nul;
      after_nul = nul;
    }
  }
  GlobalUnlock(drop);
  return ended;
}

}  // namespace

std::optional<ClipboardPicture> read_clipboard_picture(HWND owner) {
  const decode::OpenClipboardScope open(owner);
  ClipboardPicture picture;
  if (IsClipboardFormatAvailable(CF_HDROP)) {
    if (const auto drop = static_cast<HDROP>(GetClipboardData(CF_HDROP)); drop != nullptr && drop_list_within(drop)) {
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
