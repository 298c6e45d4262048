#include "ui/picture_box.h"

#include <windowsx.h>

#include "base/frame.h"
#include "win/user.h"

namespace tessary::ui {
namespace {
constexpr wchar_t kPictureBoxClass[] = L"TessaryPictureBox";
}

PictureBox::PictureBox(HWND parent, const ControlArgs& args, bool stretched)
    : name_(args.name), stretched_(stretched) {
  register_class(kPictureBoxClass, nullptr, nullptr, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS);
  create(kPictureBoxClass, args.name, WS_CHILD | (args.visible ? WS_VISIBLE : 0), 0, args.left, args.top, args.width,
         args.height, parent);
}

void PictureBox::set_picture(Picture picture) {
  picture_ = std::move(picture);
  invalidate();
}

tessary::Image& PictureBox::surface(std::int32_t width, std::int32_t height) {
  if (picture_.image().empty()) picture_ = Picture(tessary::Image(width, height));
  return picture_.image();
}

void PictureBox::invalidate() { InvalidateRect(hwnd(), nullptr, FALSE); }

void PictureBox::set_frame(std::optional<tessary::Rect> frame) {
  frame_ = frame;
  dragging_ = false;
  invalidate();
}

void PictureBox::drag_frame(int dx, int dy) {
  if (!frame_) return;
  RECT client;
  GetClientRect(hwnd(), &client);
  const tessary::Size size = picture_.size();
  if (client.right <= 0 || client.bottom <= 0) return;
  // Box pixels to picture pixels at the box's scale, rounded to nearest.
  auto scaled = [](int d, int picture, int box) {
    const long long n = static_cast<long long>(d) * picture;
    return static_cast<std::int32_t>(n >= 0 ? (2 * n + box) / (2 * box) : -((-2 * n + box) / (2 * box)));
  };
  frame_ = tessary::moved_frame(*frame_, size, scaled(dx, size.width, client.right),
                                 scaled(dy, size.height, client.bottom));
  invalidate();
}

void PictureBox::zoom_frame(int steps) {
  if (!frame_) return;
  frame_ = tessary::zoomed_frame(*frame_, picture_.size(), steps);
  invalidate();
}

RECT PictureBox::frame_on_screen() const {
  RECT client;
  GetClientRect(hwnd(), &client);
  if (!frame_ || picture_.width() <= 0 || picture_.height() <= 0) return RECT{};
  const tessary::Size size = picture_.size();
  return RECT{MulDiv(frame_->left, client.right, size.width), MulDiv(frame_->top, client.bottom, size.height),
              MulDiv(frame_->right, client.right, size.width), MulDiv(frame_->bottom, client.bottom, size.height)};
}

bool PictureBox::on_message(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  switch (message) {
    case WM_ERASEBKGND:
      result = 1;
      return true;
    case WM_PAINT: {
      win::PaintDc dc(hwnd());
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
      if (frame_) {
        // The frame: a white line between two black ones, seen on any picture.
        const RECT f = frame_on_screen();
        const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        const HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        RECT r = f;
        FrameRect(dc.get(), &r, black);
        InflateRect(&r, -1, -1);
        FrameRect(dc.get(), &r, white);
        InflateRect(&r, -1, -1);
        FrameRect(dc.get(), &r, black);
      }
      result = 0;
      return true;
    }
    case WM_NCHITTEST:
      // Clicks fall through to the form, as on a plain image, unless there is a frame to move.
      if (frame_) return false;
      result = HTTRANSPARENT;
      return true;
    case WM_SETCURSOR:
      if (!frame_) return false;
      SetCursor(LoadCursorW(nullptr, IDC_SIZEALL));
      result = TRUE;
      return true;
    case WM_LBUTTONDOWN:
      if (!frame_) return false;
      dragging_ = true;
      drag_start_ = POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      drag_frame_ = *frame_;
      SetCapture(hwnd());
      result = 0;
      return true;
    case WM_MOUSEMOVE:
      if (!frame_ || !dragging_) return false;
      frame_ = drag_frame_;
      drag_frame(GET_X_LPARAM(lparam) - drag_start_.x, GET_Y_LPARAM(lparam) - drag_start_.y);
      result = 0;
      return true;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
      if (!dragging_) return false;
      dragging_ = false;
      if (message == WM_LBUTTONUP) ReleaseCapture();
      result = 0;
      return true;
    case WM_LBUTTONDBLCLK:
      if (!frame_) return false;
      set_frame(tessary::centred_frame(*frame_, picture_.size()));
      result = 0;
      return true;
    case WM_MOUSEWHEEL:
      if (!frame_) return false;
      // Away from the user: smaller; towards: larger. A notch is 120.
      zoom_frame(GET_WHEEL_DELTA_WPARAM(wparam) / WHEEL_DELTA);
      result = 0;
      return true;
    default:
      return false;
  }
}

}  // namespace tessary::ui
