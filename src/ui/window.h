// Base of the program's own window classes. A window finds its object through the pointer stored at
// WM_NCCREATE; every message handler runs inside the application's guard, so an error ends the command
// that raised it and reaches the error box, never Windows.
#pragma once

#include <windows.h>

namespace tessary::ui {

// What custom windows and system controls share: the object behind a window made by this layer. Its window
// keeps the full pointer in GWLP_USERDATA from the moment it is made until the window or the object goes.
class Wnd {
 public:
  virtual ~Wnd();
  Wnd(const Wnd&) = delete;
  Wnd& operator=(const Wnd&) = delete;

  HWND hwnd() const { return hwnd_; }

  // The object behind a window made by this layer, or nullptr.
  static Wnd* from(HWND hwnd);

 protected:
  Wnd() = default;
  void attach(HWND hwnd);  // ties this object to its new window
  void detach();           // unties them; the window stays

 private:
  HWND hwnd_ = nullptr;
};

class Window : public Wnd {
 public:
  Window() = default;
  ~Window() override;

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
};

}  // namespace tessary::ui
