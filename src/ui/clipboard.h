// A picture taken from the clipboard: a copied file, or a copied bitmap.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>
#include <string>

#include "pipeline/image.h"

namespace tessary::ui {

struct ClipboardPicture {
  std::wstring file;       // a copied file (CF_HDROP): the first one's path; empty otherwise
  pipeline::Image pixels;  // a copied bitmap, 0x00RRGGBB, its alpha laid over white
};

// What the clipboard holds, in this order: a copied file, a bitmap (CF_DIBV5, CF_DIB), a PNG picture (the
// "PNG" format browsers and X programs offer; decoded in a child process, as outside pictures the system's
// decoder reads are). Throws Error("The clipboard holds no picture") when it holds none of them, and Error for
// a bitmap that is damaged or larger than pipeline::kMaxPixels ("The picture on the clipboard is not valid" for
// a PNG picture the child cannot decode, whatever stopped it).
ClipboardPicture read_clipboard_picture(HWND owner);

// A packed DIB (its header, masks and colours, then its rows) as pixels. 32-bpp rows keep their alpha, laid
// over white, when the header has an alpha mask or, for a plain header, when any fourth byte is non-zero;
// other depths go through GDI. Throws Error for a header or size that does not add up.
pipeline::Image image_from_dib(std::span<const std::uint8_t> dib);

}  // namespace tessary::ui
