/*
 * Builds and drives the main window's child controls. The system windows hold the live state, such
 * as text, check marks, selection and visibility, and the methods read or change it by calls and
 * messages rather than keeping copies. Constructors pass a window class and style bits to
 * Control::create, while Bevel registers its own class and paints itself. A notification code
 * passed to on_command is matched against the one code that control reacts to, and then its
 * callback runs if one is set.
 */
#include "ui/controls.h"

#include <commctrl.h>

#include "base/error.h"
#include "ui/dpi_layout.h"
#include "win/user.h"

namespace tessary::ui {

// Reads the control's own style bit. IsWindowVisible would also report false while the parent is
// hidden, so a control in a window not yet shown would seem hidden.
bool Control::visible() const { return (GetWindowLongPtrW(hwnd(), GWL_STYLE) & WS_VISIBLE) != 0; }

void Control::set_visible(bool visible) { ShowWindow(hwnd(), visible ? SW_SHOWNA : SW_HIDE); }

std::wstring Control::text() const {
  // One extra character leaves room for the terminator GetWindowTextW writes: for "Open" the
  // buffer is 5 and the call returns 4. The reported length may exceed the real one, so the copied
  // count sets the final size.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd())) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(hwnd(), text.data(), static_cast<int>(text.size()))));
  return text;
}

void Control::set_text(const std::wstring& text) { SetWindowTextW(hwnd(), text.c_str()); }

RECT Control::bounds() const {
  RECT r{};
  GetWindowRect(hwnd(), &r);
  // The rectangle is mapped as two points, its top-left and bottom-right corners, from screen to
  // parent coordinates, the ones set_bounds takes.
  MapWindowPoints(HWND_DESKTOP, GetParent(hwnd()), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void Control::set_bounds(int left, int top, int width, int height) {
  MoveWindow(hwnd(), left, top, width, height, TRUE);
}

bool Control::on_command(WORD) { return false; }

void Control::create(HWND parent, const ControlArgs& args, const wchar_t* window_class, DWORD style,
                     DWORD ex_style) {
  name_ = args.name;
  style_ = args.style;
  if (args.visible) style |= WS_VISIBLE;
  const HWND control = CreateWindowExW(ex_style, window_class, args.caption.c_str(), WS_CHILD | style, args.left,
                                       args.top, args.width, args.height, parent, nullptr, GetModuleHandleW(nullptr),
                                       nullptr);
  // name_ is set before the window is made so that this error can say which control failed.
  if (control == nullptr) throw Error(Msg::CannotCreateControl, name_, system_reason(GetLastError()));
  attach(control);
  // A new control starts with the system font, so it gets the styled font or else the parent's.
  // WM_SETFONT does not hand over ownership: the font must outlive the control.
  HFONT font = style_.font != nullptr ? style_.font
                                      : reinterpret_cast<HFONT>(SendMessageW(parent, WM_GETFONT, 0, 0));
  if (font != nullptr) SendMessageW(hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

Button::Button(HWND parent, const ControlArgs& args) {
  create(parent, args, L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON);
}

// A click counts as handled even when no on_click is set, since the notification was this button's
// own.
bool Button::on_command(WORD notification) {
  if (notification != BN_CLICKED) return false;
  click();
  return true;
}

CheckBox::CheckBox(HWND parent, const ControlArgs& args, bool checked) {
  // BS_AUTOCHECKBOX flips the mark before BN_CLICKED is sent, so on_click reads the new state from
  // checked(). Setting the mark by message sends no BN_CLICKED, so set_checked runs no callback.
  create(parent, args, L"BUTTON", WS_TABSTOP | BS_AUTOCHECKBOX);
  set_checked(checked);
}

bool CheckBox::on_command(WORD notification) {
  if (notification != BN_CLICKED) return false;
  if (on_click) on_click();
  return true;
}

ComboBox::ComboBox(HWND parent, const ControlArgs& args, const std::vector<std::wstring>& items, int selected) {
  // Without CBS_SORT the items keep the order of the vector, so an index means the same in both.
  create(parent, args, L"COMBOBOX", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST);
  for (const std::wstring& item : items) SendMessageW(hwnd(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  set_selected(selected);
  // Must be set before lay_out_list reads it. Five items give 5 * 20 + 8 = 108 pixels at 96 DPI.
  list_height_ = static_cast<int>(items.size()) * 20 + 8;
  lay_out_list(96);
}

// Gives -1 (CB_ERR) when no item is selected.
int ComboBox::selected() const { return static_cast<int>(SendMessageW(hwnd(), CB_GETCURSEL, 0, 0)); }

// An index of -1 clears the selection. The message sends no CBN_SELCHANGE, so on_change does not
// run for changes made by code.
void ComboBox::set_selected(int index) { SendMessageW(hwnd(), CB_SETCURSEL, static_cast<WPARAM>(index), 0); }

std::wstring ComboBox::item_text(int index) const {
  const LRESULT length = SendMessageW(hwnd(), CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  // An index outside the list gives an empty string; the check comes before the cast, which would
  // turn -1 into a huge size.
  if (length == CB_ERR) return {};
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  SendMessageW(hwnd(), CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

bool ComboBox::on_command(WORD notification) {
  if (notification != CBN_SELCHANGE) return false;
  if (on_change) on_change();
  return true;
}

void ComboBox::lay_out_list(UINT dpi) {
  // A drop-down list's window height is the closed box and its list together.
  const int pixels = scale_for_dpi(list_height_, dpi);
  RECT closed;
  // For a drop-down list this gives the closed box alone, so repeated calls do not add up. A list
  // height of 108 at 144 DPI adds 162 pixels to the closed height.
  GetWindowRect(hwnd(), &closed);
  SetWindowPos(hwnd(), nullptr, 0, 0, closed.right - closed.left, closed.bottom - closed.top + pixels,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool CheckBox::checked() const { return SendMessageW(hwnd(), BM_GETCHECK, 0, 0) == BST_CHECKED; }

void CheckBox::set_checked(bool checked) {
  SendMessageW(hwnd(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

Label::Label(HWND parent, const ControlArgs& args, Alignment alignment) {
  // SS_NOTIFY makes a static control report clicks; without it STN_CLICKED would not arrive and
  // on_click would never run.
  create(parent, args, L"STATIC", SS_NOPREFIX | SS_NOTIFY | (alignment == Alignment::Centre ? SS_CENTER : SS_LEFT));
}

bool Label::on_command(WORD notification) {
  if (notification != STN_CLICKED) return false;
  if (on_click) on_click();
  return true;
}

StaticText::StaticText(HWND parent, const ControlArgs& args) {
  create(parent, args, L"STATIC", SS_NOPREFIX | SS_CENTER | WS_BORDER);
}

namespace {
constexpr wchar_t kBevelClass[] = L"TessaryBevel";
}

// Of args, just the rectangle and visibility are used here; name, caption and text style have no
// effect on a bevel.
Bevel::Bevel(HWND parent, const ControlArgs& args, BevelEdge edge) : edge_(edge) {
  register_class(kBevelClass, nullptr);
  create(kBevelClass, L"", WS_CHILD | (args.visible ? WS_VISIBLE : 0), 0, args.left, args.top, args.width,
         args.height, parent);
}

bool Bevel::on_message(UINT message, WPARAM, LPARAM, LRESULT& result) {
  switch (message) {
    case WM_ERASEBKGND:
      // Claims the erase as done, because WM_PAINT fills the whole client area and a separate
      // erase would only flicker.
      result = 1;
      return true;
    case WM_PAINT: {
      win::PaintDc dc(hwnd());
      RECT r;
      GetClientRect(hwnd(), &r);
      FillRect(dc.get(), &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      DrawEdge(dc.get(), &r, EDGE_ETCHED, edge_ == BevelEdge::Top ? BF_TOP : BF_LEFT);
      result = 0;
      return true;
    }
    default:
      return false;
  }
}

// A negative height sets the character height, a positive one the cell height. Nothing is scaled
// here, so the caller passes a height already scaled for the DPI.
win::GdiObject make_font(const wchar_t* face, int height, bool bold) {
  return win::GdiObject(CreateFontW(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                               OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face));
}

ToolTips::ToolTips(HWND owner) : owner_(owner) {
  hwnd_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
                          GetModuleHandleW(nullptr), nullptr);
  if (hwnd_ == nullptr) throw Error(Msg::CannotCreateControl, L"the tooltips", system_reason(GetLastError()));
  SendMessageW(hwnd_, TTM_SETMAXTIPWIDTH, 0, 360);  // long texts break into lines
  SendMessageW(hwnd_, TTM_SETDELAYTIME, TTDT_AUTOPOP, 20000);  // time enough to read them
}

void ToolTips::add(HWND control, std::wstring text) {
  // Each string has its own heap block, so the address given as lpszText stays valid when the
  // vector grows, even for a short text stored inside the string object.
  texts_.push_back(std::make_unique<std::wstring>(std::move(text)));
  TTTOOLINFOW tool{};
  // The size without the structure's last field, which version 5 of the common controls also
  // accepts; the full size makes TTM_ADDTOOLW fail there.
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  // uId is a window handle, and the tooltip window subclasses that control to see its mouse
  // messages, so the parent need not relay them. The pair hwnd and uId identifies the tool, and
  // text_of must give the same pair.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = owner_;
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = texts_.back()->data();
  SendMessageW(hwnd_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

std::wstring ToolTips::text_of(HWND control) const {
  // Holds up to 1023 characters and a terminator. For a control without a tooltip the buffer stays
  // zeroed, and the cut at the first NUL gives an empty string.
  std::wstring text(1024, L'\0');
  TTTOOLINFOW tool{};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  tool.hwnd = owner_;
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = text.data();
  SendMessageW(hwnd_, TTM_GETTEXTW, text.size(), reinterpret_cast<LPARAM>(&tool));
  text.resize(wcslen(text.c_str()));
  return text;
}

}  // namespace tessary::ui
