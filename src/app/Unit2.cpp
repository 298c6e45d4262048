/*
 * Builds the preview window once, hidden, and then reuses it: closing it or pressing Esc only
 * hides it. ShowPreview passes its picture through UpdatePreview, which sets the caption, fits the
 * window to the monitor and hands the picture to the box, and only then places the window and
 * brings it up. The box is never sized directly after construction; it follows the client area
 * through WM_SIZE, whichever call changed the window's size.
 */
#include "app/Unit2.h"

#include <algorithm>

#include "pipeline/preview.h"
#include "ui/dpi_layout.h"
#include "ui/resource_ids.h"

namespace tessary {
namespace {
constexpr wchar_t kPreviewClass[] = L"TForm2";
// The designed wall's caption.
std::wstring wall_caption() {
  return Message::without_parts(pipeline::kDesignedWall.preview_caption).text(Language::Chinese);
}
}  // namespace

TForm2::TForm2(HWND owner) : owner_(owner) {
  const HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_TESSARY));
  register_class(kPreviewClass, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)), icon);
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  create(kPreviewClass, wall_caption().c_str(), style, 0, CW_USEDEFAULT, CW_USEDEFAULT, pipeline::kPreviewSize.width,
         pipeline::kPreviewSize.height, owner);
  // The box needs the window's handle, so it can only be made after create(); WM_SIZE messages
  // sent before this find Image1 null.
  Image1 = std::make_unique<ui::PictureBox>(
      hwnd(), ui::ControlArgs{L"Image1", 0, 0, pipeline::kPreviewSize.width, pipeline::kPreviewSize.height});
  // The client area is the preview's size at 96 DPI, scaled for the monitor; the box fills it.
  const SIZE size = ui::window_size_for_client(pipeline::kPreviewSize.width, pipeline::kPreviewSize.height, style, 0,
                                               ui::window_dpi(hwnd()));
  SetWindowPos(hwnd(), nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm2::centre_over_owner() {
  RECT owner, own;
  GetWindowRect(owner_, &owner);
  GetWindowRect(hwnd(), &own);
  const LONG width = own.right - own.left, height = own.bottom - own.top;
  // Half the spare width goes on each side: an owner at 100 that is 800 wide puts a 336 wide
  // window at 100 + 232 = 332. A window wider than its owner gets a negative offset.
  LONG left = owner.left + ((owner.right - owner.left) - width) / 2;
  LONG top = owner.top + ((owner.bottom - owner.top) - height) / 2;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(owner_, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT work = monitor.rcWork;
  // Inside the work area; where it is smaller than the window, the top-left corner stays on the screen.
  left = std::max(work.left, std::min(left, work.right - width));
  top = std::max(work.top, std::min(top, work.bottom - height));
  SetWindowPos(hwnd(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm2::ShowPreview(tessary::Image preview, tessary::Size shown, const std::wstring& caption) {
  // The size must be settled first, because centring measures the window as it stands.
  UpdatePreview(std::move(preview), shown, caption);
  // Only a hidden window is centred, so one already on screen, even minimised, keeps the place the
  // user gave it.
  if (!Visible() && owner_ != nullptr) centre_over_owner();
  ShowWindow(hwnd(), IsIconic(hwnd()) ? SW_RESTORE : SW_SHOW);
  SetForegroundWindow(hwnd());
}

void TForm2::UpdatePreview(tessary::Image preview, tessary::Size shown, const std::wstring& caption) {
  SetWindowTextW(hwnd(), caption.empty() ? wall_caption().c_str() : caption.c_str());
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd(), GWL_STYLE));
  const UINT dpi = ui::window_dpi(hwnd());
  SIZE size = ui::window_size_for_client(shown.width, shown.height, style, 0, dpi);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(owner_ != nullptr ? owner_ : hwnd(), MONITOR_DEFAULTTONEAREST), &monitor);
  const LONG room = monitor.rcWork.bottom - monitor.rcWork.top;
  if (size.cy > room && room > 0) {
    // Too tall for the screen: smaller in proportion, the frame kept.
    const SIZE frame = ui::window_size_for_client(0, 0, style, 0, dpi);
    // Screen pixels are turned back into 96 DPI units, which window_size_for_client scales up
    // again. With 1000 pixels left inside the frame at 144 DPI the height is 667, and a shown size
    // of 336 x 1000 becomes 224 x 667.
    const int height = std::max<int>(1, MulDiv(room - frame.cy, 96, static_cast<int>(dpi)));
    size = ui::window_size_for_client(std::max(1, MulDiv(shown.width, height, shown.height)), height, style, 0, dpi);
  }
  RECT now;
  GetWindowRect(hwnd(), &now);
  if (now.right - now.left != size.cx || now.bottom - now.top != size.cy) {
    SetWindowPos(hwnd(), nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  Image1->set_picture(ui::Picture(std::move(preview)));
}

bool TForm2::on_message(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  switch (message) {
    case WM_CLOSE:  // closing only hides it: the main window keeps it for the next preview
      ShowWindow(hwnd(), SW_HIDE);
      result = 0;
      return true;
    case WM_KEYDOWN:
      if (wparam != VK_ESCAPE) return false;
      ShowWindow(hwnd(), SW_HIDE);  // Esc closes it as the close button does
      result = 0;
      return true;
    case WM_SIZE:
      // WM_SIZE carries the new client size in pixels, so the box takes it unscaled. Returning
      // false leaves the message to its usual handling as well.
      if (Image1) Image1->set_bounds(0, 0, LOWORD(lparam), HIWORD(lparam));
      return false;
    case WM_DPICHANGED: {
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      // Taking the suggested rectangle resizes the window, and the WM_SIZE that follows refits the
      // box.
      SetWindowPos(hwnd(), nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      result = 0;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace tessary
