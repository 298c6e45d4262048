// Owners that belong to windows: a window's DC for one scope, the paint DC of one WM_PAINT, an accelerator
// table.
#pragma once

#include <windows.h>

#include "win/unique_handle.h"

namespace tessary::win {

// A window's (or, for null, the screen's) DC for one scope.
class WindowDc {
 public:
  explicit WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
  ~WindowDc() {
    if (dc_ != nullptr) ReleaseDC(window_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HWND window_;
  HDC dc_;
};

// A window's paint DC for one WM_PAINT.
class PaintDc {
 public:
  explicit PaintDc(HWND window) : window_(window) { dc_ = BeginPaint(window_, &paint_); }
  ~PaintDc() { EndPaint(window_, &paint_); }
  PaintDc(const PaintDc&) = delete;
  PaintDc& operator=(const PaintDc&) = delete;
  HDC get() const { return dc_; }
  const RECT& area() const { return paint_.rcPaint; }

 private:
  HWND window_;
  PAINTSTRUCT paint_{};
  HDC dc_;
};

struct AcceleratorTableTraits {
  using Handle = HACCEL;
  static Handle invalid() { return nullptr; }
  static void close(Handle h) { DestroyAcceleratorTable(h); }
};
using AcceleratorTable = UniqueHandle<AcceleratorTableTraits>;

}  // namespace tessary::win
