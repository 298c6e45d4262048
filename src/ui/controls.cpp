#include "ui/controls.h"

#include "base/error.h"
#include "win/user.h"

namespace tessary::ui {

bool Control::visible() const { return (GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_VISIBLE) != 0; }

void Control::set_visible(bool visible) { ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE); }

std::wstring Control::text() const {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd_)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(hwnd_, text.data(), static_cast<int>(text.size()))));
  return text;
}

void Control::set_text(const std::wstring& text) { SetWindowTextW(hwnd_, text.c_str()); }

RECT Control::bounds() const {
  RECT r{};
  GetWindowRect(hwnd_, &r);
  MapWindowPoints(HWND_DESKTOP, GetParent(hwnd_), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void Control::set_bounds(int left, int top, int width, int height) {
  MoveWindow(hwnd_, left, top, width, height, TRUE);
}

Control* Control::from(HWND hwnd) {
  return hwnd != nullptr ? reinterpret_cast<Control*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)) : nullptr;
}

void Control::create(HWND parent, const ControlArgs& args, const wchar_t* window_class, DWORD style,
                     DWORD ex_style) {
  name_ = args.name;
  style_ = args.style;
  if (args.visible) style |= WS_VISIBLE;
  hwnd_ = CreateWindowExW(ex_style, window_class, args.caption.c_str(), WS_CHILD | style, args.left, args.top,
                          args.width, args.height, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (hwnd_ == nullptr) throw Error(Msg::CannotCreateControl, name_, system_reason(GetLastError()));
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  HFONT font = style_.font != nullptr ? style_.font
                                      : reinterpret_cast<HFONT>(SendMessageW(parent, WM_GETFONT, 0, 0));
  if (font != nullptr) SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

Button::Button(HWND parent, const ControlArgs& args) {
  create(parent, args, L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON);
}

CheckBox::CheckBox(HWND parent, const ControlArgs& args, bool checked) {
  create(parent, args, L"BUTTON", WS_TABSTOP | BS_AUTOCHECKBOX);
  set_checked(checked);
}

bool CheckBox::checked() const { return SendMessageW(hwnd(), BM_GETCHECK, 0, 0) == BST_CHECKED; }

void CheckBox::set_checked(bool checked) {
  SendMessageW(hwnd(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

Label::Label(HWND parent, const ControlArgs& args, Alignment alignment) {
  create(parent, args, L"STATIC", SS_NOPREFIX | SS_NOTIFY | (alignment == Alignment::Centre ? SS_CENTER : SS_LEFT));
}

StaticText::StaticText(HWND parent, const ControlArgs& args) {
  create(parent, args, L"STATIC", SS_NOPREFIX | SS_CENTER | WS_BORDER);
}

namespace {
constexpr wchar_t kBevelClass[] = L"TessaryBevel";
}

Bevel::Bevel(HWND parent, const ControlArgs& args, BevelEdge edge) : edge_(edge) {
  register_class(kBevelClass, nullptr);
  create(kBevelClass, L"", WS_CHILD | (args.visible ? WS_VISIBLE : 0), 0, args.left, args.top, args.width,
         args.height, parent);
}

bool Bevel::on_message(UINT message, WPARAM, LPARAM, LRESULT& result) {
  switch (message) {
    case WM_ERASEBKGND:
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

win::GdiObject make_font(const wchar_t* face, int height, bool bold) {
  return win::GdiObject(CreateFontW(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                               OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face));
}

}  // namespace tessary::ui
