/*
 * Ties a hidden window, a message loop and the message boxes to one object that other code reaches
 * through a process-wide pointer. The constructor sets that pointer last and the destructor clears
 * it first. In the loop a message passes the key preview, the accelerators and dialog navigation
 * in that order, and the first to take it ends its path. Both kinds of box go to a sink instead of
 * the screen while one is set.
 */
#include "ui/application.h"

#include <commctrl.h>
#include <objbase.h>

#include <cwctype>

#include "base/files.h"

namespace tessary::ui {
namespace {

Application* g_current = nullptr;
constexpr wchar_t kApplicationClass[] = L"TessaryApplication";

std::wstring program_file_name() {
  const std::wstring path = tessary::module_path();
  return path.substr(tessary::file_name_start(path));
}

LRESULT CALLBACK application_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace

// Without a dot, find gives npos and substr keeps the whole name; an empty name skips the loop.
// "TESSARY.V2.EXE" gives "Tessary".
std::wstring application_title(std::wstring_view program_file_name) {
  std::wstring title(program_file_name.substr(0, program_file_name.find(L'.')));
  for (size_t i = 1; i < title.size(); ++i) title[i] = static_cast<wchar_t>(std::towlower(title[i]));
  return title;
}

std::wstring error_box_text(const Message& message, Language language) {
  return error_box_text(message.text(language), language);
}

std::wstring error_box_text(std::wstring_view said, Language language) {
  std::wstring text(said);
  if (text.empty() || is_closing_mark(text.back())) return text;
  if (language == Language::Chinese) {
    text += L'\u3002';
  } else if (text.back() > L'.') {
    // "not found" ends in 't' (0x74), above '.' (0x2E), and gains a full stop; a text ending in
    // ')' (0x29) stays as it is.
    text += L'.';
  }
  return text;
}

Application::Application(HINSTANCE instance) : instance_(instance), title_(application_title(program_file_name())) {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = application_proc;
  wc.hInstance = instance_;
  wc.lpszClassName = kApplicationClass;
  RegisterClassExW(&wc);
  // Never shown, and no taskbar button: the main window stands on the taskbar itself.
  handle_ = CreateWindowExW(WS_EX_TOOLWINDOW, kApplicationClass, title_.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr,
                            nullptr, instance_, nullptr);
  g_current = this;
}

Application::~Application() {
  g_current = nullptr;
  if (handle_ != nullptr) DestroyWindow(handle_);
}

Application* Application::current() { return g_current; }

// A message posted to the thread has no window, so its root is null and it goes straight to
// dispatch. The test is > 0 because GetMessageW returns -1 on failure, which would count as true.
int Application::run() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // Tab and the arrow keys move between the main window's controls as in a dialog.
    const HWND root = msg.hwnd != nullptr ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    // The main window (the one of the accelerators) sees its keys first.
    if (key_preview_ && root != nullptr && root == accelerator_window_ && msg.message >= WM_KEYFIRST &&
        msg.message <= WM_KEYLAST && key_preview_(msg)) {
      continue;
    }
    if (accelerators_ != nullptr && root == accelerator_window_ && TranslateAcceleratorW(root, accelerators_, &msg)) {
      continue;
    }
    // IsDialogMessageW translates and dispatches what it accepts, so dispatching again would
    // deliver the message twice.
    if (root != nullptr && root != handle_ && (GetWindowLongPtrW(root, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) &&
        IsDialogMessageW(root, &msg)) {
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

void Application::show_error(const Message& message) {
  const std::wstring text = error_box_text(message);
  if (error_sink_) {
    error_sink_(text);
    return;
  }
  HWND owner = GetActiveWindow();
  MessageBoxW(owner, text.c_str(), title_.c_str(), MB_OK | MB_ICONERROR);
}

// After the swap the parameter holds the previous sink, so a caller can put it back later; an
// empty sink brings the real box back.
Application::ErrorSink Application::set_error_sink(ErrorSink sink) {
  std::swap(error_sink_, sink);
  return sink;
}

void Application::show_information(HWND owner, const std::wstring& text, const std::wstring& caption) {
  // Both choices are const lvalues, so the reference binds to one of them without a copy.
  const std::wstring& shown_caption = caption.empty() ? title_ : caption;
  if (information_sink_) {
    information_sink_(shown_caption, text);
    return;
  }
  MessageBoxW(owner, text.c_str(), shown_caption.c_str(), MB_OK | MB_ICONINFORMATION);
}

Application::InformationSink Application::set_information_sink(InformationSink sink) {
  std::swap(information_sink_, sink);
  return sink;
}

HWND application_window() {
  Application* app = Application::current();
  return app != nullptr ? app->handle() : nullptr;
}

}  // namespace tessary::ui
