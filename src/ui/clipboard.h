// A picture taken from the clipboard: a copied file, or a copied bitmap.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "decode/picture_kinds.h"

namespace tessary::ui {

struct ClipboardPicture {
  std::wstring file;                // a copied file (CF_HDROP): the first one's path; empty otherwise
  std::vector<std::uint8_t> bytes;  // a copied bitmap, as the clipboard holds it: not yet looked into
  decode::PictureFormat format = decode::PictureFormat::Dib;  // the bytes': Dib or Png
};

// What the clipboard holds, in this order: a copied file, a bitmap (CF_DIBV5, CF_DIB), a PNG picture (the
// "PNG" format browsers and X programs offer). The bitmap's bytes are taken as they are: they come from another
// program and are read only in the decoder process (Picture::from_pasted). Nothing when it holds none of them
// (no error: the window says so in an information box, kNoClipboardPicture); throws Error("The picture on the
// clipboard is not valid") for more bytes than any picture the program takes could have.
std::optional<ClipboardPicture> read_clipboard_picture(HWND owner);

// Which of the picture formats listed (in EnumClipboardFormats's order) to ask for: the first of CF_DIBV5,
// CF_DIB and `png` (the registered "PNG" format) in the list. The system lists the formats the clipboard's owner
// gave first and those it would make from them after, so this is the owner's own: a bitmap asked for in a format
// the system makes (CF_DIBV5 from CF_DIB) is decoded by the system in this process, outside the decoder's limits.
// Nothing when none is listed.
std::optional<UINT> chosen_picture_format(std::span<const UINT> listed, UINT png);

// What the window says, in an information box, when the clipboard holds no picture.
inline constexpr Msg kNoClipboardPicture = Msg::ClipboardHoldsNoPicture;

}  // namespace tessary::ui
