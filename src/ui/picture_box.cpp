#include "ui/picture_box.h"

#include <windowsx.h>

#include <algorithm>

#include "pixels/frame.h"
#include "ui/dpi_layout.h"
#include "win/gdi.h"
#include "win/user.h"

namespace tessary::ui {
namespace {
constexpr wchar_t kPictureBoxClass[] = L"TessaryPictureBox";
}

PictureBox::PictureBox(HWND parent, const ControlArgs& args, bool stretched)
    : name_(args.name), stretched_(stretched) {
  // The redraw styles repaint the whole box on resize, since the picture's scale depends on the
  // box's size. CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive.
  register_class(kPictureBoxClass, nullptr, nullptr, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS);
  create(kPictureBoxClass, args.name, WS_CHILD | (args.visible ? WS_VISIBLE : 0), 0, args.left, args.top, args.width,
         args.height, parent);
}

void PictureBox::set_picture(Picture picture) {
  picture_ = std::move(picture);
  invalidate();
}

// Compares the kept pixels' size, not picture_.size(), which for an opened file is the file's own.
// The reference refers into picture_, so don't hold it across set_picture() or a call with another
// size.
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

// No background erase is asked for, since WM_PAINT covers the whole client area itself.
void PictureBox::invalidate() { InvalidateRect(hwnd(), nullptr, FALSE); }

void PictureBox::set_frame(Picture framed, tessary::Rect frame, tessary::FrameShape shape) {
  framed_ = std::move(framed);
  frame_ = frame;
  shape_ = shape;
  // Ends a drag in progress; otherwise the next mouse move would put the old drag_frame_ back over
  // the new frame.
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
    // Adds half the divisor before dividing, and mirrors negatives because division truncates
    // towards zero. With a picture 1000 wide shown at 300, a drag of 10 gives 20300 / 600 = 33,
    // and -10 gives -33.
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

void PictureBox::centre_frame() {
  if (!frame_) return;
  frame_ = tessary::centred_frame(*frame_, framed_.size());
  invalidate();
}

bool PictureBox::frame_key(UINT virtual_key, bool shift) {
  if (!frame_) return false;
  const int step = shift ? 10 : 1;
  switch (virtual_key) {
    case VK_LEFT:
      drag_frame(-step, 0);
      return true;
    case VK_RIGHT:
      drag_frame(step, 0);
      return true;
    case VK_UP:
      drag_frame(0, -step);
      return true;
    case VK_DOWN:
      drag_frame(0, step);
      return true;
    case VK_ADD:
    case VK_OEM_PLUS:  // the main keyboard's =/+ key, with Shift or without
      zoom_frame(-1);
      return true;
    case VK_SUBTRACT:
    case VK_OEM_MINUS:
      zoom_frame(1);
      return true;
    case VK_HOME:
      centre_frame();
      return true;
    default:
      return false;
  }
}

void PictureBox::set_frame_guides(pipeline::FrameGuides guides) {
  guides_ = std::move(guides);
  invalidate();
}

void PictureBox::set_grid(int columns, int rows, int gap) {
  grid_columns_ = columns;
  grid_rows_ = rows;
  grid_gap_ = gap;
  invalidate();
}

RECT PictureBox::framed_picture_on_screen() const {
  RECT client;
  GetClientRect(hwnd(), &client);
  return letterbox(framed_.size(), client.right, client.bottom);
}

// Scales each edge from picture pixels and adds the letterbox offset. A 1000x1500 picture in a
// 300x300 box is shown 200 wide from x = 50, so a frame edge at 100 lands at 50 + 20 = 70.
RECT PictureBox::frame_on_screen() const {
  if (!frame_ || framed_.width() <= 0 || framed_.height() <= 0) return RECT{};
  const RECT shown = framed_picture_on_screen();
  const int w = shown.right - shown.left, h = shown.bottom - shown.top;
  const tessary::Size size = framed_.size();
  return RECT{shown.left + MulDiv(frame_->left, w, size.width), shown.top + MulDiv(frame_->top, h, size.height),
              shown.left + MulDiv(frame_->right, w, size.width), shown.top + MulDiv(frame_->bottom, h, size.height)};
}

namespace {

// A box's drawing, made off the screen in pixels this code can reach (0x00RRGGBB, rows top down) and then put on
// the screen at once.
class Canvas {
 public:
  Canvas(HDC screen, int width, int height) : width_(width), height_(height), dc_(CreateCompatibleDC(screen)) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bitmap_ = win::GdiObject(CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    bits_ = static_cast<std::uint32_t*>(bits);
    if (bits_ != nullptr) old_ = SelectObject(dc_.get(), bitmap_.get());
  }
  ~Canvas() {
    if (old_ != nullptr) SelectObject(dc_.get(), old_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  bool ok() const { return bits_ != nullptr && dc_.get() != nullptr; }
  HDC dc() const { return dc_.get(); }
  // The pixels after GDI's drawing has landed.
  std::uint32_t* pixels() {
    GdiFlush();
    return bits_;
  }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  std::uint32_t& at(int x, int y) { return bits_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)]; }

 private:
  int width_, height_;
  win::MemoryDc dc_;
  win::GdiObject bitmap_;
  std::uint32_t* bits_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

// Half as bright: the picture outside the frame.
std::uint32_t dimmed(std::uint32_t p) { return (p >> 1) & 0x7F7F7F; }

// A thin line's pixel, seen on any picture: half way to black over light pixels, half way to white over dark ones.
std::uint32_t contrasting(std::uint32_t p) {
  const unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  const bool light = r * 3 + g * 6 + b > 128 * 10;
  return light ? dimmed(p) : dimmed(p) + 0x808080;
}

// The four edges of r (right and bottom exclusive), one pixel wide, each pixel through `pen` (given its place
// along the edge).
template <typename Pen>
void outline(Canvas& canvas, const RECT& r, Pen pen) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  int n = 0;
  for (int x = r.left; x < r.right; ++x, ++n) {
    if (canvas.inside(x, r.top)) canvas.at(x, r.top) = pen(canvas.at(x, r.top), n);
    if (r.bottom - 1 > r.top && canvas.inside(x, r.bottom - 1)) canvas.at(x, r.bottom - 1) = pen(canvas.at(x, r.bottom - 1), n);
  }
  for (int y = r.top + 1; y < r.bottom - 1; ++y, ++n) {
    if (canvas.inside(r.left, y)) canvas.at(r.left, y) = pen(canvas.at(r.left, y), n);
    if (r.right - 1 > r.left && canvas.inside(r.right - 1, y)) canvas.at(r.right - 1, y) = pen(canvas.at(r.right - 1, y), n);
  }
}

// A rectangle of a space of `space` stretched over `onto` (screen pixels).
RECT mapped(const tessary::Rect& r, tessary::Size space, const RECT& onto) {
  const int w = onto.right - onto.left, h = onto.bottom - onto.top;
  return RECT{onto.left + MulDiv(r.left, w, space.width), onto.top + MulDiv(r.top, h, space.height),
              onto.left + MulDiv(r.right, w, space.width), onto.top + MulDiv(r.bottom, h, space.height)};
}

}  // namespace

void PictureBox::paint(HDC screen, const RECT& client) {
  if (client.right <= 0 || client.bottom <= 0) return;
  Canvas canvas(screen, client.right, client.bottom);
  if (!canvas.ok()) {  // no memory for the drawing: the frame alone is not worth an error box
    FillRect(screen, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    return;
  }
  const HDC dc = canvas.dc();
  if (frame_) {
    // The framed picture in its own proportions, on white.
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const RECT shown = framed_picture_on_screen();
    framed_.draw(dc, shown);
    const RECT f = frame_on_screen();
    canvas.pixels();
    // Outside the frame, the picture dimmed.
    for (int y = std::max<int>(shown.top, 0); y < std::min<int>(shown.bottom, client.bottom); ++y) {
      for (int x = std::max<int>(shown.left, 0); x < std::min<int>(shown.right, client.right); ++x) {
        if (x < f.left || x >= f.right || y < f.top || y >= f.bottom) canvas.at(x, y) = dimmed(canvas.at(x, y));
      }
    }
    if (guides_.space.width > 0 && guides_.space.height > 0) {
      // The cuts thin; the badges' and the watermark's places outlined in yellow and black dashes.
      // A cut's top and left edges, inside the frame: where two pieces meet, one line.
      for (const tessary::Rect& cut : guides_.cuts) {
        const RECT r = mapped(cut, guides_.space, f);
        if (r.top > f.top) {
          for (int x = std::max<int>(r.left, f.left); x < std::min<int>(r.right, f.right); ++x) {
            if (canvas.inside(x, r.top)) canvas.at(x, r.top) = contrasting(canvas.at(x, r.top));
          }
        }
        if (r.left > f.left) {
          for (int y = std::max<int>(r.top, f.top); y < std::min<int>(r.bottom, f.bottom); ++y) {
            if (canvas.inside(r.left, y)) canvas.at(r.left, y) = contrasting(canvas.at(r.left, y));
          }
        }
      }
      for (const tessary::Rect& mark : guides_.marks) {
        outline(canvas, mapped(mark, guides_.space, f),
                [](std::uint32_t, int n) { return (n / 3) % 2 == 0 ? 0xFFE000u : 0x000000u; });
      }
    }
    // The frame: a white line between two black ones, seen on any picture.
    const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RECT r = f;
    FrameRect(dc, &r, black);
    InflateRect(&r, -1, -1);
    FrameRect(dc, &r, white);
    InflateRect(&r, -1, -1);
    FrameRect(dc, &r, black);
  } else {
    // Whatever the picture leaves uncovered shows the form's white.
    RECT dest = client;
    const bool fitted = keeps_proportions_ && stretched_ && !picture_.empty() && picture_.height() > 0;
    if (fitted) dest = letterbox(picture_.size(), client.right, client.bottom);
    if (!stretched_ && !picture_.empty()) {
      dest.right = dest.left + picture_.width();
      dest.bottom = dest.top + picture_.height();
    }
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    picture_.draw(dc, dest);
    if (grid_columns_ > 0 && grid_rows_ > 0 && !picture_.empty()) {
      // The seams: thin lines, or white gaps as the parts stand apart when posted.
      const int w = dest.right - dest.left, h = dest.bottom - dest.top;
      const int gap_width = scale_for_dpi(grid_gap_, window_dpi(hwnd()));
      const HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
      for (int c = 1; c < grid_columns_; ++c) {
        const int x = dest.left + MulDiv(c, w, grid_columns_);
        if (grid_gap_ > 0) {
          const RECT gap{x - gap_width / 2, dest.top, x - gap_width / 2 + gap_width, dest.bottom};
          FillRect(dc, &gap, white);
        } else {
          canvas.pixels();
          for (int y = std::max<int>(dest.top, 0); y < std::min<int>(dest.bottom, client.bottom); ++y) {
            if (canvas.inside(x, y)) canvas.at(x, y) = contrasting(canvas.at(x, y));
          }
        }
      }
      for (int r = 1; r < grid_rows_; ++r) {
        const int y = dest.top + MulDiv(r, h, grid_rows_);
        if (grid_gap_ > 0) {
          const RECT gap{dest.left, y - gap_width / 2, dest.right, y - gap_width / 2 + gap_width};
          FillRect(dc, &gap, white);
        } else {
          canvas.pixels();
          for (int x = std::max<int>(dest.left, 0); x < std::min<int>(dest.right, client.right); ++x) {
            if (canvas.inside(x, y)) canvas.at(x, y) = contrasting(canvas.at(x, y));
          }
        }
      }
    }
  }
  GdiFlush();
  BitBlt(screen, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
}

RECT letterbox(tessary::Size picture, int box_width, int box_height) {
  if (picture.width <= 0 || picture.height <= 0 || box_width <= 0 || box_height <= 0) {
    return RECT{0, 0, box_width, box_height};
  }
  // Wider than the box: the full width, the height in proportion, centred; otherwise the other way round.
  const long long wide = static_cast<long long>(picture.width) * box_height;
  const long long high = static_cast<long long>(picture.height) * box_width;
  // Cross products compare the proportions without dividing. A 300x300 picture in a 200x300 box
  // gives 90000 against 60000, so it takes the full width, is 200 high and starts at 50.
  if (wide >= high) {
    // A very flat picture would round to no height: 5000x10 in a 100x100 box gives 0, raised to 1.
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
      paint(dc.get(), client);
      result = 0;
      return true;
    }
    case WM_GETDLGCODE:
      // With a frame, the box takes the arrow keys and characters when it has the focus.
      if (!frame_) return false;
      result = DLGC_WANTARROWS | DLGC_WANTCHARS;
      return true;
    case WM_KEYDOWN:
      if (!frame_key(static_cast<UINT>(wparam), GetKeyState(VK_SHIFT) < 0)) return false;
      result = 0;
      return true;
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
      SetFocus(hwnd());  // the keys move the frame from now on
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
      centre_frame();
      result = 0;
      return true;
    case WM_MOUSEWHEEL:
      if (!frame_) return false;
      // Away from the user (up): larger; towards: smaller. A notch is 120.
      zoom_frame(-(GET_WHEEL_DELTA_WPARAM(wparam) / WHEEL_DELTA));
      result = 0;
      return true;
    default:
      return false;
  }
}

}  // namespace tessary::ui
