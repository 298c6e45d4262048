#include "ui/clipboard.h"

#include <shellapi.h>

#include <utility>
#include <vector>

#include "decode/decoder_service.h"
#include "base/error.h"

namespace tessary::ui {
namespace {

Error invalid_picture() { return Error(Msg::ClipboardPictureNotValid); }

// The clipboard open for the life of a scope; another program may hold it for a moment.
class OpenClipboardScope {
 public:
  explicit OpenClipboardScope(HWND owner) {
    for (int attempt = 0; attempt < 10 && !open_; ++attempt) {
      open_ = OpenClipboard(owner) != FALSE;
      if (!open_) Sleep(20);
    }
    if (!open_) throw Error(Msg::ClipboardNotOpened, system_reason(GetLastError()));
  }
  ~OpenClipboardScope() {
    if (open_) CloseClipboard();
  }
  OpenClipboardScope(const OpenClipboardScope&) = delete;
  OpenClipboardScope& operator=(const OpenClipboardScope&) = delete;

 private:
  bool open_ = false;
};

// The bytes of a clipboard format held in global memory, copied out (never looked into here: they go to the
// decoder process as they are).
std::vector<std::uint8_t> clipboard_bytes(UINT format) {
  const HANDLE data = GetClipboardData(format);
  if (data == nullptr) return {};
  const SIZE_T size = GlobalSize(data);
  if (size > decode::kMaxGivenBytes) throw invalid_picture();
  const void* locked = GlobalLock(data);
  if (locked == nullptr) return {};
  std::vector<std::uint8_t> bytes(static_cast<const std::uint8_t*>(locked), static_cast<const std::uint8_t*>(locked) + size);
  GlobalUnlock(data);
  return bytes;
}

constexpr size_t kMaxListedFormats = 4096;

}  // namespace

std::optional<UINT> chosen_picture_format(std::span<const UINT> listed, UINT png) {
  for (const UINT format : listed) {
    if (format == CF_DIBV5 || format == CF_DIB || (png != 0 && format == png)) return format;
  }
  return std::nullopt;
}

std::optional<ClipboardPicture> read_clipboard_picture(HWND owner) {
  OpenClipboardScope open(owner);
  ClipboardPicture picture;
  if (IsClipboardFormatAvailable(CF_HDROP)) {
    if (const auto drop = static_cast<HDROP>(GetClipboardData(CF_HDROP)); drop != nullptr && DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) > 0) {
      std::wstring path(DragQueryFileW(drop, 0, nullptr, 0) + 1, L'\0');
      path.resize(DragQueryFileW(drop, 0, path.data(), static_cast<UINT>(path.size())));
      if (!path.empty()) {
        picture.file = std::move(path);
        return picture;
      }
    }
  }
  // The formats as the clipboard lists them, the owner's first; a clipboard of more than this many formats is
  // not looked through further.
  std::vector<UINT> listed;
  for (UINT format = EnumClipboardFormats(0); format != 0 && listed.size() < kMaxListedFormats;
       format = EnumClipboardFormats(format)) {
    listed.push_back(format);
  }
  const UINT png = RegisterClipboardFormatW(L"PNG");
  const std::optional<UINT> chosen = chosen_picture_format(listed, png);
  if (!chosen) return std::nullopt;
  std::vector<std::uint8_t> bytes = clipboard_bytes(*chosen);
  if (bytes.empty()) return std::nullopt;
  picture.bytes = std::move(bytes);
  picture.format = *chosen == png ? decode::PictureFormat::Png : decode::PictureFormat::Dib;
  return picture;
  return std::nullopt;
}

}  // namespace tessary::ui
