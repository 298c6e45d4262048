#include "ui/picture_box.h"

namespace tessary::ui {
namespace {
constexpr wchar_t kPictureBoxClass[] = L"TessaryPictureBox";
}

PictureBox::PictureBox(HWND parent, const ControlArgs& args, bool stretched)
    : name_(args.name), stretched_(stretched) {
  register_class(kPictureBoxClass, nullptr);
  create(kPictureBoxClass, args.name, WS_CHILD | (args.visible ? WS_VISIBLE : 0), 0, args.left, args.top, args.width,
         args.height, parent);
}

void PictureBox::set_picture(Picture picture) {
  picture_ = std::move(picture);
  invalidate();
}

pipeline::Image& PictureBox::surface(std::int32_t width, std::int32_t height) {
  if (picture_.image().empty()) picture_ = Picture(pipeline::Image(width, height));
  return picture_.image();
}

void PictureBox::invalidate() { InvalidateRect(hwnd(), nullptr, FALSE); }

bool PictureBox::on_message(UINT message, WPARAM, LPARAM, LRESULT& result) {
  switch (message) {
    case WM_ERASEBKGND:
      result = 1;
      return true;
    case WM_PAINT: {
      PaintDc dc(hwnd());
      RECT client;
      GetClientRect(hwnd(), &client);
      // Whatever the picture leaves uncovered shows the form's white.
      RECT dest = client;
      if (!stretched_ && !picture_.empty()) {
        dest.right = dest.left + picture_.width();
        dest.bottom = dest.top + picture_.height();
      }
      if (picture_.empty() || !stretched_ || picture_.is_metafile()) {
        FillRect(dc.get(), &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      }
      picture_.draw(dc.get(), dest);
      result = 0;
      return true;
    }
    case WM_NCHITTEST:
      // Clicks fall through to the form, as on a plain image.
      result = HTTRANSPARENT;
      return true;
    default:
      return false;
  }
}

}  // namespace tessary::ui
