// A picture taken from the clipboard: a copied file, or a copied bitmap, which only the decoder process takes.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "decode/clipboard_picture.h"
#include "decode/picture_kinds.h"

namespace tessary::ui {

using decode::chosen_picture_format;

struct ClipboardPicture {
  // Copied files (CF_HDROP): their paths, in the order copied. Empty for a picture in one of the formats
  // chosen_picture_format takes, whose data this process never asks for: Picture::from_clipboard has the
  // decoder process take it from the clipboard.
  std::vector<std::wstring> files;
};

// What the clipboard holds, in this order: a copied file, a picture (CF_DIBV5, CF_DIB, or the "PNG" format browsers
// and X programs offer, as chosen_picture_format picks among them). Only a copied file's data is asked for here:
// a picture's bytes come from another program, and the system may make them (an image/bmp of the X clipboard
// into CF_DIB) in the process that asks, so they are asked for only by the decoder process. A file list whose
// names would run past the end of its block is no file list. Nothing when the
// clipboard holds none of them (no error: the window says so in an information box, kNoClipboardPicture).
std::optional<ClipboardPicture> read_clipboard_picture(HWND owner);

// What the window says, in an information box, when the clipboard holds no picture.
inline constexpr Msg kNoClipboardPicture = Msg::ClipboardHoldsNoPicture;

}  // namespace tessary::ui
