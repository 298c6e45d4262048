// Base of the program's own window classes. A window finds its object through the pointer stored at
// WM_NCCREATE; every message handler runs inside the application's guard, so an error ends the command
// that raised it and reaches the error box, never Windows.
#pragma once

#include <windows.h>

namespace tessary::ui {

class Window {
 public:
  Window() = default;
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  HWND hwnd() const { return hwnd_; }

 protected:
  // Registers the class once per process (later calls do nothing).
  static void register_class(const wchar_t* class_name, HBRUSH background, HICON icon = nullptr,
                             UINT style = CS_HREDRAW | CS_VREDRAW);
  void create(const wchar_t* class_name, const wchar_t* caption, DWORD style, DWORD ex_style, int x, int y,
              int width, int height, HWND parent, HMENU id = nullptr);

  // Return true and set result when the message is handled; otherwise DefWindowProc handles it.
  virtual bool on_message(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) = 0;

 private:
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  HWND hwnd_ = nullptr;
};

}  // namespace tessary::ui
