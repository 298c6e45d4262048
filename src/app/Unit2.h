// The preview window: the saved set laid out as the phone page shows it.
#pragma once

#include <memory>
#include <string>

#include "pixels/image.h"
#include "ui/picture_box.h"
#include "ui/window.h"

namespace tessary {

class TForm2 : public ui::Window {
 public:
  explicit TForm2(HWND owner);

  // Shows the preview picture stretched over a client area of `shown` pixels at 96 DPI (the designed wall's
  // 336 x 579 by default; made smaller, in proportion, where the work area is smaller) and brings the window up,
  // captioned with the layout's preview caption (the designed wall's "照片墙预览" when empty); a window not shown
  // yet comes up centred over its owner (inside the owner's monitor's work area).
  void ShowPreview(tessary::Image preview, tessary::Size shown = {336, 579}, const std::wstring& caption = {});
  // Replaces the picture of a window already shown, leaving a hidden one hidden.
  void UpdatePreview(tessary::Image preview, tessary::Size shown = {336, 579}, const std::wstring& caption = {});
  bool Visible() const { return IsWindowVisible(hwnd()) != FALSE; }

  std::unique_ptr<ui::PictureBox> Image1;

 protected:
  bool on_message(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

 private:
  void centre_over_owner();
  HWND owner_;
};

}  // namespace tessary
