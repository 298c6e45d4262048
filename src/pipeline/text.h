// Lines of text drawn onto a surface through GDI, in the program's watermark font.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "pixels/image.h"

namespace tessary::pipeline {

struct TextLine {
  Point at;  // top-left corner of the first character cell
  std::wstring_view text;
};

// The face of the system's default dialog font: what the font substitution table
// (HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes) names for "MS Shell Dlg 2", or
// "MS Sans Serif" when it names none.
std::wstring dialog_font_face();

// Draws each line in colour with a transparent background: only glyph pixels change, and they take exactly
// colour (no antialiasing, so the result is the same on every run). The font is pixel_height pixels high
// (character height; 11 by default, 8 points at 96 dots per inch, whatever the screen's scaling), normal
// weight, dialog_font_face(), default character set. Text running past the surface's edge is cut off.
inline constexpr std::int32_t kTextHeight = 11;
void draw_text(Image& surface, std::span<const TextLine> lines, Pixel colour, std::int32_t pixel_height = kTextHeight);

}  // namespace tessary::pipeline
