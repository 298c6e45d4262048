/*
 * Scales window and child rectangles from their 96 DPI design to a given DPI. DpiLayout takes the
 * design from the children as they stand, so record must run before anything has scaled them;
 * apply then starts from that record each time, and rounding does not build up over DPI changes.
 * The free functions size the outer window, by calculation beforehand or by measuring one that
 * exists.
 */
#include "ui/dpi_layout.h"

namespace tessary::ui {

UINT window_dpi(HWND window) {
  const UINT dpi = window != nullptr ? GetDpiForWindow(window) : 0;
  return dpi != 0 ? dpi : 96;
}

void DpiLayout::record(HWND parent) {
  children_.clear();
  for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
    children_.push_back({child, r});
  }
}

void DpiLayout::apply(UINT dpi, HWND except) const {
  HDWP batch = BeginDeferWindowPos(static_cast<int>(children_.size()));
  for (const Child& c : children_) {
    if (c.hwnd == except) continue;
    // Edges are scaled rather than widths, so neighbours that touch still touch. At 120 DPI,
    // children spanning 0 to 5 and 5 to 10 become 0 to 6 and 6 to 13; scaled widths of 6 would end
    // at 12.
    const int left = scale_for_dpi(c.designed.left, dpi), top = scale_for_dpi(c.designed.top, dpi);
    const int right = scale_for_dpi(c.designed.right, dpi), bottom = scale_for_dpi(c.designed.bottom, dpi);
    if (batch != nullptr) {
      batch = DeferWindowPos(batch, c.hwnd, nullptr, left, top, right - left, bottom - top,
                             SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  if (batch != nullptr) EndDeferWindowPos(batch);
}

SIZE window_size_for_client(int client_width, int client_height, DWORD style, DWORD ex_style, UINT dpi,
                            bool with_menu) {
  RECT frame{0, 0, scale_for_dpi(client_width, dpi), scale_for_dpi(client_height, dpi)};
  AdjustWindowRectExForDpi(&frame, style, with_menu ? TRUE : FALSE, ex_style, dpi);
  return {frame.right - frame.left, frame.bottom - frame.top};
}

void fit_client_area(HWND window, int client_width, int client_height, UINT dpi) {
  const int want_width = scale_for_dpi(client_width, dpi), want_height = scale_for_dpi(client_height, dpi);
  // Twice at most: the width first settles how many lines the menu bar takes, then the height follows.
  for (int round = 0; round < 2; ++round) {
    RECT client, outer;
    GetClientRect(window, &client);
    GetWindowRect(window, &outer);
    // A client rectangle starts at 0,0, so right and bottom are its size. The outer size grows by
    // what is lacking.
    const int dx = want_width - client.right, dy = want_height - client.bottom;
    if (dx == 0 && dy == 0) return;
    SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left + dx, outer.bottom - outer.top + dy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

}  // namespace tessary::ui
