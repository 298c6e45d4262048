// A picture box: holds one picture and shows it, scaled to the box when stretched. The picture keeps its own
// size; only the display is scaled.
#pragma once

#include <functional>
#include <optional>

#include "pipeline/frame_guides.h"
#include "pixels/frame.h"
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

  // The box's drawing surface. When the box holds no pixels yet, or pixels of another size, it receives a white
  // surface of the given size, which it then keeps; later drawing goes into that surface. Call invalidate()
  // after drawing.
  tessary::Image& surface(std::int32_t width, std::int32_t height);
  void invalidate();

  // The frame over a picture, in that picture's own (upright) pixels. While it is set the box shows the framed
  // picture (which need not be the box's own picture) in its true proportions, letterboxed on white, the
  // picture outside the frame dimmed, the frame over it with its guides (the cuts drawn thin, the marks outlined);
  // the user moves the frame: dragged with the left button or moved by the arrow keys (frame_key), made larger or
  // smaller with the wheel (up: larger) or + and -, centred again by a double-click or Home. Without a frame the
  // box shows its own picture and takes no mouse input (clicks fall through to the form).
  const std::optional<tessary::Rect>& frame() const { return frame_; }
  const Picture& framed_picture() const { return framed_; }
  // The wheel keeps the frame's shape: 2:3 by default, or square.
  void set_frame(Picture framed, tessary::Rect frame, tessary::FrameShape shape = tessary::FrameShape::Portrait);
  tessary::FrameShape frame_shape() const { return shape_; }
  void clear_frame();
  // What is drawn inside the frame: the guides' space stretched over the frame.
  void set_frame_guides(pipeline::FrameGuides guides);
  const pipeline::FrameGuides& frame_guides() const { return guides_; }
  // The frame moved by a drag of (dx, dy) box pixels, or by steps of the wheel (positive: smaller).
  void drag_frame(int dx, int dy);
  void zoom_frame(int steps);
  void centre_frame();
  // A key for the frame: the arrows move it by a box pixel (with Shift, by ten), + and - (either keyboard's)
  // make it larger and smaller by a wheel step, Home centres it. False for any other key, or without a frame.
  bool frame_key(UINT virtual_key, bool shift);

  // Seams drawn over the box's own picture, shown in its proportions (the nine-grid's square): columns x rows
  // parts, split by thin lines (gap 0) or by white gaps of `gap` box pixels at 96 DPI (scaled for the box's DPI),
  // as the tiles stand when posted.
  // 0 columns: none.
  void set_grid(int columns, int rows, int gap = 0);
  // Where the framed picture and the frame are drawn, in the box's client pixels.
  RECT framed_picture_on_screen() const;
  RECT frame_on_screen() const;

  // A stretched box shows its picture over the whole box by default; with proportions kept, as large as fits,
  // centred on white (the nine-grid's square in the tall box).
  void set_keeps_proportions(bool keeps);

  bool visible() const { return IsWindowVisible(hwnd()) != FALSE; }
  void set_visible(bool visible) { ShowWindow(hwnd(), visible ? SW_SHOWNA : SW_HIDE); }
  void set_bounds(int left, int top, int width, int height) { MoveWindow(hwnd(), left, top, width, height, TRUE); }

 protected:
  bool on_message(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

 private:
  void paint(HDC dc, const RECT& client);
  void paint_frame(HDC dc, const RECT& client);
  const wchar_t* name_;
  bool stretched_;
  Picture picture_;
  Picture framed_;
  std::optional<tessary::Rect> frame_;
  tessary::FrameShape shape_ = tessary::FrameShape::Portrait;
  bool keeps_proportions_ = false;
  pipeline::FrameGuides guides_;
  int grid_columns_ = 0, grid_rows_ = 0, grid_gap_ = 0;
  // A drag in progress: where the button went down (client pixels) and the frame then.
  bool dragging_ = false;
  POINT drag_start_{};
  tessary::Rect drag_frame_{};
};

// Where a picture of the given size stands when shown in its own proportions in a box of box_width x
// box_height: as large as fits, centred (at least one pixel each way).
RECT letterbox(tessary::Size picture, int box_width, int box_height);

}  // namespace tessary::ui
