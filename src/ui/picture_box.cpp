#include "ui/picture_box.h"

#include <windowsx.h>

#include <algorithm>

#include "pixels/frame.h"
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
  if (picture_.image().empty() || picture_.image().size() != tessary::Size{width, height}) {
    picture_ = Picture(tessary::Image(width, height));
  }
  return picture_.image();
}

void PictureBox::set_keeps_proportions(bool keeps) {
  keeps_proportions_ = keeps;
  invalidate();
}

void PictureBox::invalidate() { InvalidateRect(hwnd(), nullptr, FALSE); }

void PictureBox::set_frame(Picture framed, tessary::Rect frame, tessary::FrameShape shape) {
  framed_ = std::move(framed);
  frame_ = frame;
  shape_ = shape;
  dragging_ = false;
  invalidate();
}

void PictureBox::clear_frame() {
  framed_ = Picture();
  frame_.reset();
  dragging_ = false;
  invalidate();
}

void PictureBox::drag_frame(int dx, int dy) {
  if (!frame_) return;
  const RECT shown = framed_picture_on_screen();
  const int shown_width = shown.right - shown.left, shown_height = shown.bottom - shown.top;
  const tessary::Size size = framed_.size();
  if (shown_width <= 0 || shown_height <= 0) return;
  // Box pixels to picture pixels at the scale the picture is shown at, rounded to nearest.
  auto scaled = [](int d, int picture, int box) {
    const long long n = static_cast<long long>(d) * picture;
    return static_cast<std::int32_t>(n >= 0 ? (2 * n + box) / (2 * box) : -((-2 * n + box) / (2 * box)));
  };
  frame_ = tessary::moved_frame(*frame_, size, scaled(dx, size.width, shown_width),
                                 scaled(dy, size.height, shown_height));
  invalidate();
}

void PictureBox::zoom_frame(int steps) {
  if (!frame_) return;
  frame_ = tessary::zoomed_frame(*frame_, framed_.size(), steps, shape_);
  invalidate();
}

RECT PictureBox::framed_picture_on_screen() const {
  RECT client;
  GetClientRect(hwnd(), &client);
  return letterbox(framed_.size(), client.right, client.bottom);
}

RECT PictureBox::frame_on_screen() const {
  if (!frame_ || framed_.width() <= 0 || framed_.height() <= 0) return RECT{};
  const RECT shown = framed_picture_on_screen();
  const int w = shown.right - shown.left, h = shown.bottom - shown.top;
  const tessary::Size size = framed_.size();
  return RECT{shown.left + MulDiv(frame_->left, w, size.width), shown.top + MulDiv(frame_->top, h, size.height),
              shown.left + MulDiv(frame_->right, w, size.width), shown.top + MulDiv(frame_->bottom, h, size.height)};
}

RECT letterbox(tessary::Size picture, int box_width, int box_height) {
  if (picture.width <= 0 || picture.height <= 0 || box_width <= 0 || box_height <= 0) {
    return RECT{0, 0, box_width, box_height};
  }
  // Wider than the box: the full width, the height in proportion, centred; otherwise the other way round.
  const long long wide = static_cast<long long>(picture.width) * box_height;
  const long long high = static_cast<long long>(picture.height) * box_width;
  if (wide >= high) {
    const int h = std::max(1, MulDiv(box_width, picture.height, picture.width));
    const int top = (box_height - h) / 2;
    return RECT{0, top, box_width, top + h};
  }
  const int w = std::max(1, MulDiv(box_height, picture.width, picture.height));
  const int left = (box_width - w) / 2;
  return RECT{left, 0, left + w, box_height};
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
      if (frame_) {
        // The framed picture in its own proportions, on white.
        FillRect(dc.get(), &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        const RECT shown = framed_picture_on_screen();
        framed_.draw(dc.get(), shown);
      } else {
        // Whatever the picture leaves uncovered shows the form's white.
        RECT dest = client;
        const bool fitted = keeps_proportions_ && stretched_ && !picture_.empty() && picture_.height() > 0;
        if (fitted) dest = letterbox(picture_.size(), client.right, client.bottom);
        if (!stretched_ && !picture_.empty()) {
          dest.right = dest.left + picture_.width();
          dest.bottom = dest.top + picture_.height();
        }
        if (picture_.empty() || !stretched_ || picture_.is_metafile() || fitted) {
          FillRect(dc.get(), &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        }
        picture_.draw(dc.get(), dest);
      }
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
      frame_ = tessary::centred_frame(*frame_, framed_.size());
      invalidate();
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
