/*
 * Writes the clipboard's picture to a file, its bytes as they stand, and returns whether they are
 * PNG or a packed DIB. write_clipboard_picture keeps the clipboard open from the listing of its
 * formats until the write is done, since the data's handle belongs to the clipboard and is good
 * only while it is open.
 */
#include "decode/clipboard_picture.h"

#include "base/error.h"
#include "base/files.h"

namespace tessary::decode {
namespace {

constexpr size_t kMaxListedFormats = 4096;

// A global memory block locked for the life of a scope.
class LockedGlobal {
 public:
  explicit LockedGlobal(HANDLE memory) : memory_(memory), data_(GlobalLock(memory)) {}
  ~LockedGlobal() {
    if (data_ != nullptr) GlobalUnlock(memory_);
  }
  LockedGlobal(const LockedGlobal&) = delete;
  LockedGlobal& operator=(const LockedGlobal&) = delete;
  const std::uint8_t* data() const { return static_cast<const std::uint8_t*>(data_); }

 private:
  HANDLE memory_;
  void* data_;
};

}  // namespace

// The first match in listed order wins: CF_BITMAP, PNG, CF_DIB gives PNG. A png of 0 means the
// format could not be registered, and matches nothing.
std::optional<UINT> chosen_picture_format(std::span<const UINT> listed, UINT png) {
  for (const UINT format : listed) {
    if (format == CF_DIBV5 || format == CF_DIB || (png != 0 && format == png)) return format;
  }
  return std::nullopt;
}

std::vector<UINT> listed_clipboard_formats() {
  std::vector<UINT> listed;
  // Each call takes the format before it and returns the next; 0 starts the walk and also ends it.
  for (UINT format = EnumClipboardFormats(0); format != 0 && listed.size() < kMaxListedFormats;
       format = EnumClipboardFormats(format)) {
    listed.push_back(format);
  }
  return listed;
}

UINT png_clipboard_format() { return RegisterClipboardFormatW(L"PNG"); }

OpenClipboardScope::OpenClipboardScope(HWND owner) {
  // Another program may hold the clipboard for a moment, so ten tries are made, 20 ms apart.
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (OpenClipboard(owner)) return;
    Sleep(20);
  }
  throw Error(Msg::ClipboardNotOpened, system_reason(GetLastError()));
}

OpenClipboardScope::~OpenClipboardScope() { CloseClipboard(); }

PictureFormat write_clipboard_picture(const std::wstring& path, std::uint64_t most) {
  const OpenClipboardScope open(nullptr);
  const UINT png = png_clipboard_format();
  const std::optional<UINT> chosen = chosen_picture_format(listed_clipboard_formats(), png);
  if (!chosen) throw Error(Msg::ClipboardHoldsNoPicture);
  const HANDLE data = GetClipboardData(*chosen);
  if (data == nullptr) throw Error(Msg::ClipboardHoldsNoPicture);
  // Its size first: nothing is copied of more bytes than any picture the program takes has.
  const SIZE_T size = GlobalSize(data);
  if (size > most) throw Error(Msg::ClipboardPictureNotValid);
  if (size == 0) throw Error(Msg::ClipboardHoldsNoPicture);
  // Declared after the clipboard's scope, so the block is unlocked before the clipboard closes.
  const LockedGlobal locked(data);
  if (locked.data() == nullptr) throw Error(Msg::ClipboardHoldsNoPicture);
  write_file(path, {locked.data(), size}, WhenExists::Fail, {}, Durability::NotFlushed);
  return *chosen == png ? PictureFormat::Png : PictureFormat::Dib;
}

}  // namespace tessary::decode
