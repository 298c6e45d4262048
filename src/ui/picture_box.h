// A picture box: holds one picture and shows it, scaled to the box when stretched. The picture keeps its own
// size; only the display is scaled.
#pragma once

#include <functional>

#include "ui/controls.h"
#include "ui/picture.h"
#include "ui/window.h"

namespace tessary::ui {

class PictureBox : public Window {
 public:
  PictureBox(HWND parent, const ControlArgs& args, bool stretched = true);

  const wchar_t* name() const { return name_; }
  const Picture& picture() const { return picture_; }
  void set_picture(Picture picture);

  // The box's drawing surface. When the box holds no pixels yet, it receives a white surface of the given
  // size, which it then keeps; later drawing goes into that surface. Call invalidate() after drawing.
  pipeline::Image& surface(std::int32_t width, std::int32_t height);
  void invalidate();

  bool visible() const { return IsWindowVisible(hwnd()) != FALSE; }
  void set_visible(bool visible) { ShowWindow(hwnd(), visible ? SW_SHOWNA : SW_HIDE); }
  void set_bounds(int left, int top, int width, int height) { MoveWindow(hwnd(), left, top, width, height, TRUE); }

 protected:
  bool on_message(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

 private:
  const wchar_t* name_;
  bool stretched_;
  Picture picture_;
};

}  // namespace tessary::ui
