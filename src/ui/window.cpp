#include "ui/window.h"

#include "base/error.h"
#include "ui/application.h"

namespace tessary::ui {

Window::~Window() {
  if (hwnd_ != nullptr) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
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
  if (hwnd_ == nullptr) throw Error(Msg::CannotCreateWindow, system_reason(GetLastError()));
}

LRESULT CALLBACK Window::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Window* self = nullptr;
  if (message == WM_NCCREATE) {
    self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  }
  if (self == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }

  LRESULT result = 0;
  bool handled = false;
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
