#include "pipeline/text.h"

#include <windows.h>

#include <cstring>

#include "base/error.h"
#include "win/gdi.h"

namespace tessary::pipeline {
namespace {

// Font height in pixels for 8 points at 96 dots per inch; negative: the character height, not the cell's.
constexpr int kFontHeight = -11;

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

void draw_text(Image& surface, std::span<const TextLine> lines, Pixel colour) {
  if (surface.empty() || lines.empty()) return;

  // GDI draws into a top-down 32-bpp DIB section holding a copy of the surface: same layout, so rows copy
  // straight across.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = surface.width();
  info.bmiHeader.biHeight = -surface.height();
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const win::GdiObject scratch(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!scratch || !bits) throw_gdi_failure(L"CreateDIBSection");
  const size_t bytes = static_cast<size_t>(surface.width()) * static_cast<size_t>(surface.height()) * sizeof(Pixel);
  std::memcpy(bits, surface.data(), bytes);

  const win::MemoryDc dc(CreateCompatibleDC(nullptr));
  if (!dc) throw_gdi_failure(L"CreateCompatibleDC");
  const win::SelectedObject bitmap_selection(dc.get(), scratch.get());

  LOGFONTW font_spec{};
  font_spec.lfHeight = kFontHeight;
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
    ExtTextOutW(dc.get(), line.at.x, line.at.y, 0, nullptr, line.text.data(), static_cast<UINT>(line.text.size()),
                nullptr);
  }
  GdiFlush();

  // GDI leaves the fourth byte of the pixels it draws as it likes; a surface's is always 0.
  const Pixel* drawn = static_cast<const Pixel*>(bits);
  Pixel* out = surface.data();
  const size_t count = bytes / sizeof(Pixel);
  for (size_t i = 0; i < count; ++i) out[i] = drawn[i] & 0x00FFFFFF;
}

}  // namespace tessary::pipeline
