/*
 * Ties C++ objects to window handles and passes messages to the object behind each window. create
 * hands `this` to CreateWindowExW, window_proc attaches it at WM_NCCREATE, and later messages find
 * it through the pointer stored in the window. WM_NCDESTROY or the destructor breaks the tie,
 * whichever comes first. A class must go through register_class before create names it, since that
 * is what makes window_proc its procedure.
 */
#include "ui/window.h"

#include "base/error.h"
#include "ui/application.h"

namespace tessary::ui {

Wnd::~Wnd() { detach(); }

Wnd* Wnd::from(HWND hwnd) {
  return hwnd != nullptr ? reinterpret_cast<Wnd*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)) : nullptr;
}

void Wnd::attach(HWND hwnd) {
  hwnd_ = hwnd;
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

void Wnd::detach() {
  if (hwnd_ == nullptr) return;
  if (from(hwnd_) == this) SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
  hwnd_ = nullptr;
}

Window::~Window() {
  if (const HWND window = hwnd(); window != nullptr) {
    // Detach first: DestroyWindow sends messages at once, and by now the derived part that
    // implements on_message is gone. With the pointer cleared they go to DefWindowProcW.
    detach();
    DestroyWindow(window);
  }
}

void Window::register_class(const wchar_t* class_name, HBRUSH background, HICON icon, UINT style) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof(existing);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  if (GetClassInfoExW(instance, class_name, &existing)) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = style;
  wc.lpfnWndProc = &Window::window_proc;
  wc.hInstance = instance;
  wc.hIcon = icon;
  wc.hIconSm = icon;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = background;
  wc.lpszClassName = class_name;
  if (RegisterClassExW(&wc) == 0) throw Error(Msg::CannotRegisterWindowClass, system_reason(GetLastError()));
}

void Window::create(const wchar_t* class_name, const wchar_t* caption, DWORD style, DWORD ex_style, int x, int y,
                    int width, int height, HWND parent, HMENU id) {
  CreateWindowExW(ex_style, class_name, caption, style, x, y, width, height, parent, id, GetModuleHandleW(nullptr),
                  this);
  // hwnd_ was set by attach during the call above. If creation fails after WM_NCCREATE,
  // WM_NCDESTROY has cleared it again.
  if (hwnd() == nullptr) throw Error(Msg::CannotCreateWindow, system_reason(GetLastError()));
}

LRESULT CALLBACK Window::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Window* self = nullptr;
  if (message == WM_NCCREATE) {
    self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->attach(hwnd);
  } else {
    self = static_cast<Window*>(Wnd::from(hwnd));  // only windows of this procedure's classes come here
  }
  // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE, when no object is
  // attached yet.
  if (self == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    self->detach();
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }

  LRESULT result = 0;
  bool handled = false;
  // If on_message throws, the assignment never happens, so handled stays false and DefWindowProcW
  // answers.
  auto handle = [&] { handled = self->on_message(message, wparam, lparam, result); };
  if (Application* app = Application::current()) {
    app->guard(handle);
  } else {
    try {
      handle();
    } catch (...) {
      handled = false;
    }
  }
  return handled ? result : DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace tessary::ui
