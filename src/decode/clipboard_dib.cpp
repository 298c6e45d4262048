/*
 * Turns a packed DIB held in memory into an Image with top row first. The header is checked and
 * the place of the pixels worked out before the picture is allocated. From there, 32-bit rows in
 * the usual blue, green, red byte order are copied directly, and other layouts are drawn by GDI
 * into a temporary surface and copied from it. Both ways end by settling the fourth byte, either
 * by laying alpha over white or by clearing it.
 */
#include "decode/clipboard_dib.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "pipeline/error.h"
#include "pipeline/pixel_sink.h"
#include "win/gdi.h"

namespace tessary::pipeline {
namespace {

Error invalid_picture() { return Error(L"The picture on the clipboard is not valid"); }

// Alpha laid over white as for every other picture, or the fourth byte cleared.
void lay_over_white(Image& image) {
  // The qualified name is needed: unqualified, it would find only this wrapper, which hides the
  // outer function that takes a pointer and a count.
  pipeline::lay_over_white(image.data(), static_cast<size_t>(image.width()) * static_cast<size_t>(image.height()));
}

void clear_fourth_byte(Image& image) {
  pipeline::clear_fourth_byte(image.data(), static_cast<size_t>(image.width()) * static_cast<size_t>(image.height()));
}

}  // namespace

Image image_from_dib(std::span<const std::uint8_t> dib) {
  BITMAPV5HEADER header{};
  if (dib.size() < sizeof(BITMAPINFOHEADER)) throw invalid_picture();
  // Fields past the end of a short DIB stay zero, but with a 40-byte header the later fields hold
  // whatever bytes follow it, so they count only when header_size covers them.
  std::memcpy(&header, dib.data(), std::min(dib.size(), sizeof(header)));
  const std::uint32_t header_size = header.bV5Size;
  if (header_size < sizeof(BITMAPINFOHEADER) || header_size > dib.size() || header.bV5Planes != 1) throw invalid_picture();
  // Widened before negating, because the lowest 32-bit height has no positive 32-bit counterpart.
  const std::int64_t width = header.bV5Width, height = header.bV5Height < 0 ? -static_cast<std::int64_t>(header.bV5Height) : header.bV5Height;
  check_picture_size(width, height);
  const unsigned bits = header.bV5BitCount;
  const DWORD compression = header.bV5Compression;
  const bool masks_after = compression == BI_BITFIELDS && header_size == sizeof(BITMAPINFOHEADER);
  std::uint64_t colours = header.bV5ClrUsed;
  // Zero means a full table at 8 bits or fewer: 8 bits gives 256 entries, so after a 40-byte
  // header the pixels start at 40 + 1024 = 1064.
  if (colours == 0 && bits <= 8) colours = 1ull << bits;
  if (colours > 256) throw invalid_picture();
  const std::uint64_t offset = header_size + (masks_after ? 12 : 0) + colours * 4;
  // Rows are padded to four bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 words, 12
  // bytes.
  const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bits + 31) / 32) * 4;
  const bool compressed = compression != BI_RGB && compression != BI_BITFIELDS;
  if (bits == 0 || offset > dib.size() || (!compressed && offset + stride * static_cast<std::uint64_t>(height) > dib.size()))
    throw invalid_picture();

  const auto w = static_cast<std::int32_t>(width), h = static_cast<std::int32_t>(height);
  Image image(w, h);
  const bool bottom_up = header.bV5Height > 0;
  DWORD red = 0x00FF0000, green = 0x0000FF00, blue = 0x000000FF;
  if (compression == BI_BITFIELDS) {
    const std::uint8_t* m = masks_after ? dib.data() + header_size : reinterpret_cast<const std::uint8_t*>(&header.bV5RedMask);
    std::memcpy(&red, m, 4);
    std::memcpy(&green, m + 4, 4);
    std::memcpy(&blue, m + 8, 4);
  }
  if (bits == 32 && red == 0x00FF0000 && green == 0x0000FF00 && blue == 0x000000FF) {
    for (std::int32_t y = 0; y < h; ++y) {
      const std::uint8_t* row = dib.data() + offset + stride * static_cast<std::uint64_t>(bottom_up ? h - 1 - y : y);
      std::memcpy(image.row(y), row, static_cast<size_t>(w) * 4);
    }
    bool alpha = header_size >= sizeof(BITMAPV4HEADER) ? header.bV5AlphaMask == 0xFF000000u : compression == BI_RGB;
    if (alpha) {
      // Fourth bytes that are all zero would make the whole picture white, so one non-zero byte
      // must be found first.
      alpha = false;
      for (std::int32_t y = 0; y < h && !alpha; ++y)
        for (std::int32_t x = 0; x < w && !alpha; ++x) alpha = (image.at(x, y) >> 24) != 0;
    }
    if (alpha) {
      lay_over_white(image);
    } else {
      clear_fourth_byte(image);
    }
    return image;
  }
  // Any other kind of DIB: GDI draws it into a 32-bpp surface of ours.
  BITMAPINFO target{};
  target.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  target.bmiHeader.biWidth = w;
  // A negative height makes the surface top-down, matching the Image's row order for the single
  // copy below.
  target.bmiHeader.biHeight = -h;
  target.bmiHeader.biPlanes = 1;
  target.bmiHeader.biBitCount = 32;
  target.bmiHeader.biCompression = BI_RGB;
  void* bits_out = nullptr;
  const win::GdiObject section(CreateDIBSection(nullptr, &target, DIB_RGB_COLORS, &bits_out, nullptr, 0));
  const win::MemoryDc dc(CreateCompatibleDC(nullptr));
  if (!section || bits_out == nullptr || !dc) throw Error(L"Not enough memory");
  int lines = 0;
  {
    const win::SelectedObject selected(dc.get(), section.get());
    lines = SetDIBitsToDevice(dc.get(), 0, 0, static_cast<DWORD>(w), static_cast<DWORD>(h), 0, 0, 0,
                              static_cast<UINT>(h), dib.data() + offset, reinterpret_cast<const BITMAPINFO*>(dib.data()),
                              DIB_RGB_COLORS);
    // GDI may batch drawing, so it must finish before bits_out is read directly.
    GdiFlush();
  }
  if (lines == 0) throw invalid_picture();
  std::memcpy(image.data(), bits_out, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  clear_fourth_byte(image);
  return image;
}

}  // namespace tessary::pipeline
