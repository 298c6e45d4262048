// The picture on the clipboard, as the decoder process takes it: the window never asks for a picture format's
// data itself (the system may turn the data into that format in whichever process asks, outside the decoder's
// limits, and the window would then hold the bytes as well).
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "decode/decoder_limits.h"
#include "decode/picture_format.h"

namespace tessary::decode {

// Which of the picture formats listed (in EnumClipboardFormats's order) to ask for: the first of CF_DIBV5,
// CF_DIB and `png` (the registered "PNG" format) in the list. The system lists the formats the clipboard's owner
// gave first and those it would make from them after, so this is the owner's own: a bitmap asked for in a format
// the system makes (CF_DIBV5 from CF_DIB) is decoded by the system in the process that asks.
// Nothing when none is listed.
std::optional<UINT> chosen_picture_format(std::span<const UINT> listed, UINT png);

// The formats of the clipboard (open in this thread) as it lists them, the owner's first; a clipboard of more
// than 4096 formats is not looked through further. Asks for no format's data.
std::vector<UINT> listed_clipboard_formats();

// The registered "PNG" format (0 when it cannot be registered).
UINT png_clipboard_format();

// The clipboard opened by this thread for the life of a scope; another program may hold it for a moment, so it
// is tried a few times. Error(ClipboardNotOpened, the system's reason) when it cannot be opened.
class OpenClipboardScope {
 public:
  explicit OpenClipboardScope(HWND owner);
  ~OpenClipboardScope();
  OpenClipboardScope(const OpenClipboardScope&) = delete;
  OpenClipboardScope& operator=(const OpenClipboardScope&) = delete;
};

// The decoder process's side of a paste: opens the clipboard, asks for the format chosen_picture_format picks,
// checks its size before anything is copied, and writes its bytes as they are to `path`, a new file (never one
// that is there already). Returns which format the bytes are in: Dib (CF_DIBV5, CF_DIB) or Png.
// Errors: Error(ClipboardHoldsNoPicture) for a clipboard without those formats (or whose owner gives no data);
// Error(ClipboardPictureNotValid) for more than `most` bytes (by default kMaxGivenBytes, more than any picture the
// program takes could have); the clipboard that cannot be opened; the file's own errors (naming `path`). A file it
// made and could not finish is removed.
PictureFormat write_clipboard_picture(const std::wstring& path, std::uint64_t most = kMaxGivenBytes);

}  // namespace tessary::decode
