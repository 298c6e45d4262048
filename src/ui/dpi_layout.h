// Layout for the monitor's DPI: windows are designed at 96 dots per inch, and every child keeps its designed
// rectangle, scaled to the window's current DPI. Picture surfaces never scale; only their display does.
#pragma once

#include <windows.h>

#include <vector>

namespace tessary::ui {

inline int scale_for_dpi(int value, UINT dpi) { return MulDiv(value, static_cast<int>(dpi), 96); }

// The DPI of a window (96 where the system cannot tell).
UINT window_dpi(HWND window);

class DpiLayout {
 public:
  // Records the rectangles the window's children stand at now, as the designed ones.
  void record(HWND parent);
  // Moves every recorded child to its designed rectangle scaled for dpi; except skips one child whose place
  // the window computes itself (an anchored band).
  void apply(UINT dpi, HWND except = nullptr) const;

 private:
  struct Child {
    HWND hwnd;
    RECT designed;
  };
  std::vector<Child> children_;
};

// The outer size of a window whose client area is client_width x client_height at 96 DPI, for dpi; with_menu: a
// window with a menu bar of one line above its client area.
SIZE window_size_for_client(int client_width, int client_height, DWORD style, DWORD ex_style, UINT dpi,
                            bool with_menu = false);

// Sizes a window (keeping its top-left corner) so that its client area is exactly client_width x client_height
// at 96 DPI scaled for dpi, whatever its menu bar takes (one line or, in a narrow window, more).
void fit_client_area(HWND window, int client_width, int client_height, UINT dpi);

}  // namespace tessary::ui
