#include "pipeline/text.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "base/error.h"
#include "win/gdi.h"

namespace tessary::pipeline {
namespace {

[[noreturn]] void throw_gdi_failure(const wchar_t* what) {
  const DWORD code = GetLastError();
  throw Error(Msg::CannotDrawText, what, system_reason(code ? code : ERROR_NOT_ENOUGH_MEMORY));
}

}  // namespace

std::wstring dialog_font_face() {
  wchar_t face[LF_FACESIZE] = {};
  DWORD size = sizeof(face);
  const LSTATUS status =
      RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes",
                   L"MS Shell Dlg 2", RRF_RT_REG_SZ, nullptr, face, &size);
  if (status == ERROR_SUCCESS && face[0] != L'\0') return face;
  return L"MS Sans Serif";
}

void draw_text(Image& surface, std::span<const TextLine> lines, Pixel colour, std::int32_t pixel_height) {
  if (surface.empty() || lines.empty()) return;

  // GDI draws into a top-down 32-bpp DIB section holding a copy of the band of rows from a font's height above
  // the highest line to the surface's bottom: same layout, so rows copy straight across, and a large surface
  // with a little text near its bottom costs no more than a small one. A glyph stays within its character
  // cell, below its line's point, so nothing is drawn above the band; its left, right and bottom edges are
  // the surface's.
  std::int32_t band_top = surface.height();
  for (const TextLine& line : lines) band_top = std::min(band_top, line.at.y);
  band_top = std::clamp(band_top - pixel_height, 0, surface.height() - 1);
  const std::int32_t band_height = surface.height() - band_top;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = surface.width();
  info.bmiHeader.biHeight = -band_height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const win::GdiObject scratch(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!scratch || !bits) throw_gdi_failure(L"CreateDIBSection");
  const size_t bytes = static_cast<size_t>(surface.width()) * static_cast<size_t>(band_height) * sizeof(Pixel);
  std::memcpy(bits, surface.row(band_top), bytes);

  const win::MemoryDc dc(CreateCompatibleDC(nullptr));
  if (!dc) throw_gdi_failure(L"CreateCompatibleDC");
  const win::SelectedObject bitmap_selection(dc.get(), scratch.get());

  LOGFONTW font_spec{};
  font_spec.lfHeight = -pixel_height;  // negative: the character height, not the cell's
  font_spec.lfWeight = FW_NORMAL;
  font_spec.lfCharSet = DEFAULT_CHARSET;
  font_spec.lfOutPrecision = OUT_DEFAULT_PRECIS;
  font_spec.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  font_spec.lfQuality = NONANTIALIASED_QUALITY;
  font_spec.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  const std::wstring face = dialog_font_face();
  wcsncpy(font_spec.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  const win::GdiObject font(CreateFontIndirectW(&font_spec));
  if (!font) throw_gdi_failure(L"CreateFontIndirect");
  const win::SelectedObject font_selection(dc.get(), font.get());

  SetBkMode(dc.get(), TRANSPARENT);
  SetTextAlign(dc.get(), TA_LEFT | TA_TOP | TA_NOUPDATECP);
  SetTextColor(dc.get(), RGB(red(colour), green(colour), blue(colour)));
  for (const TextLine& line : lines) {
    ExtTextOutW(dc.get(), line.at.x, line.at.y - band_top, 0, nullptr, line.text.data(), static_cast<UINT>(line.text.size()),
                nullptr);
  }
  GdiFlush();

  // GDI leaves the fourth byte of the pixels it draws as it likes; a surface's is always 0.
  const Pixel* drawn = static_cast<const Pixel*>(bits);
  Pixel* out = surface.row(band_top);
  const size_t count = bytes / sizeof(Pixel);
  for (size_t i = 0; i < count; ++i) out[i] = drawn[i] & 0x00FFFFFF;
}

}  // namespace tessary::pipeline
