// Thin wrappers over the standard controls the main window uses. Each control is made from an args struct
// with its designed name, rectangle, caption and settings, so a form's layout reads like its design table.
#pragma once

#include <windows.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "ui/window.h"
#include "win/gdi.h"

namespace tessary::ui {

// The designed look of text: a font (nullptr keeps the parent's) and colours (CLR_INVALID keeps the default).
struct TextStyle {
  HFONT font = nullptr;
  COLORREF colour = CLR_INVALID;
  COLORREF background = CLR_INVALID;  // CLR_INVALID: transparent over the parent's background
};

struct ControlArgs {
  ControlArgs(const wchar_t* name, int left, int top, int width, int height, std::wstring caption = L"",
              bool visible = true, TextStyle style = {})
      : name(name), left(left), top(top), width(width), height(height), caption(std::move(caption)),
        visible(visible), style(style) {}

  const wchar_t* name;
  int left, top, width, height;
  std::wstring caption;
  bool visible;
  TextStyle style;
};

// A child control. The window is destroyed with its parent; the object must live as long as the parent.
class Control : public Wnd {
 public:
  Control() = default;

  const std::wstring& name() const { return name_; }
  const TextStyle& style() const { return style_; }
  bool visible() const;
  void set_visible(bool visible);
  bool enabled() const { return IsWindowEnabled(hwnd()) != FALSE; }
  void set_enabled(bool enabled) { EnableWindow(hwnd(), enabled ? TRUE : FALSE); }
  std::wstring text() const;
  void set_text(const std::wstring& text);
  RECT bounds() const;  // in the parent's client coordinates
  void set_bounds(int left, int top, int width, int height);

  // A command this control sent its parent (the notification code of WM_COMMAND): the control runs what it
  // does for it and returns true, or returns false when the notification is none of its own.
  virtual bool on_command(WORD notification);

  // The control behind a system control made by this layer, or nullptr.
  static Control* from(HWND hwnd) { return static_cast<Control*>(Wnd::from(hwnd)); }

 protected:
  void create(HWND parent, const ControlArgs& args, const wchar_t* window_class, DWORD style, DWORD ex_style = 0);

 private:
  std::wstring name_;
  TextStyle style_;
};

class Button : public Control {
 public:
  Button(HWND parent, const ControlArgs& args);
  // What clicking the button does. click() runs it directly, as a click would.
  std::function<void()> on_click;
  void click() {
    if (on_click) on_click();
  }
  bool on_command(WORD notification) override;  // BN_CLICKED
};

class CheckBox : public Control {
 public:
  CheckBox(HWND parent, const ControlArgs& args, bool checked);
  bool checked() const;
  void set_checked(bool checked);
  std::function<void()> on_click;  // after a click has changed the box (none by default)
  bool on_command(WORD notification) override;  // BN_CLICKED
};

// A drop-down list (a combo box the user cannot type into). Its rectangle is the closed box's; the list drops
// below it, list_height pixels at 96 DPI (set_list_height after the box has been laid out for another DPI).
class ComboBox : public Control {
 public:
  ComboBox(HWND parent, const ControlArgs& args, const std::vector<std::wstring>& items, int selected);
  int selected() const;
  void set_selected(int index);
  std::wstring item_text(int index) const;
  // The list's height as it drops laid out again for a DPI, after the box has been moved and sized for it.
  void lay_out_list(UINT dpi);
  std::function<void()> on_change;  // after the user has chosen another item (none by default)
  bool on_command(WORD notification) override;  // CBN_SELCHANGE

 private:
  int list_height_ = 0;  // at 96 DPI
};

enum class Alignment { Left, Centre };

class Label : public Control {
 public:
  // A label shows its text as written: an ampersand is an ampersand, not an accelerator mark.
  Label(HWND parent, const ControlArgs& args, Alignment alignment = Alignment::Left);
  std::function<void()> on_click;  // a click on the label (none by default)
  bool on_command(WORD notification) override;  // STN_CLICKED
};

// Framed text: a single border, opaque background.
class StaticText : public Control {
 public:
  StaticText(HWND parent, const ControlArgs& args);
};

enum class BevelEdge { Top, Left };

// A rule drawn as an etched edge along one side of its rectangle.
class Bevel : public Window {
 public:
  Bevel(HWND parent, const ControlArgs& args, BevelEdge edge);

 protected:
  bool on_message(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

 private:
  BevelEdge edge_;
};

// The tooltips of a window's controls: one tooltip window for them all, a text for each, shown while the mouse
// rests on the control (several lines where the text is long). The tooltip window goes with its owner.
class ToolTips {
 public:
  explicit ToolTips(HWND owner);
  ToolTips(const ToolTips&) = delete;
  ToolTips& operator=(const ToolTips&) = delete;

  void add(HWND control, std::wstring text);
  // The text shown for control; empty when it has none.
  std::wstring text_of(HWND control) const;
  HWND hwnd() const { return hwnd_; }

 private:
  HWND owner_;
  HWND hwnd_;
  std::vector<std::unique_ptr<std::wstring>> texts_;  // the tooltip window keeps pointers to them
};

// Fonts of the main window: Tahoma at height -11 (8 points at 96 dots per inch), plain and bold.
win::GdiObject make_font(const wchar_t* face, int height, bool bold);

}  // namespace tessary::ui
