// The application object: owns start-up (COM, common controls, the hidden application window), the
// message loop, and the one error box through which every failed command reaches the user.
#pragma once

#include <windows.h>

#include <functional>
#include <new>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/language.h"
#include "win/com.h"

namespace tessary::ui {

// The application title: the program file's name up to its first dot, first character unchanged, the rest
// in lower case ("TESSARY.EXE" gives "Tessary").
std::wstring application_title(std::wstring_view program_file_name);

// The error box's text: the message in the user's language, closed with one mark. The text already in the
// language is closed thus: in English a full stop is appended when the last character sorts after '.'; in Chinese
// a "。" is appended. Never after a mark that already closes the text (the system's reason brings its own).
std::wstring error_box_text(const Message& message, Language language = message_language());
std::wstring error_box_text(std::wstring_view text, Language language);

class Application {
 public:
  explicit Application(HINSTANCE instance);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The one application of this process, or nullptr before it is made.
  static Application* current();

  HINSTANCE instance() const { return instance_; }
  // The hidden application window: owner of questions that belong to no form (the update check's).
  HWND handle() const { return handle_; }
  const std::wstring& title() const { return title_; }

  // Runs the message loop until the main window is closed; returns the exit code.
  int run();
  // Keys of table go to window as commands while the message loop runs (the window keeps the table).
  void set_accelerators(HWND window, HACCEL table) {
    accelerator_window_ = window;
    accelerators_ = table;
  }
  // A key message for that window or one of its controls goes to `preview` first, before the accelerators and
  // Tab between controls: true when it has dealt with the message.
  void set_key_preview(std::function<bool(const MSG&)> preview) { key_preview_ = std::move(preview); }

  // The application-wide error box: error_box_text(message), OK, the error icon, captioned with the title.
  void show_error(const Message& message);
  // Tests catch error boxes instead of showing them. Returns the previous sink.
  using ErrorSink = std::function<void(const std::wstring& text)>;
  ErrorSink set_error_sink(ErrorSink sink);

  // A message that is no error (nothing went wrong, the user is told something): OK, the information icon,
  // over owner. Captioned with the title when caption is empty; the text is shown as given. Tests catch these too.
  void show_information(HWND owner, const std::wstring& text, const std::wstring& caption = {});
  using InformationSink = std::function<void(const std::wstring& caption, const std::wstring& text)>;
  InformationSink set_information_sink(InformationSink sink);

  // Runs a command; an error it raises ends it and is shown in the error box. Nothing escapes into Windows.
  template <class Command>
  void guard(Command&& command) noexcept {
    try {
      command();
    } catch (const Error& e) {
      show_error(e.structured());
    } catch (const std::bad_alloc&) {
      show_error(Message(Msg::NotEnoughMemory));
    } catch (const std::exception& e) {
      show_error(Message(Msg::UnexpectedErrorSaying, from_utf8(e.what())));
    } catch (...) {
      show_error(Message(Msg::UnexpectedError));
    }
  }

 private:
  win::ComScope com_{COINIT_APARTMENTTHREADED};  // first: COM outlives the windows
  HINSTANCE instance_;
  HWND handle_ = nullptr;
  std::wstring title_;
  ErrorSink error_sink_;
  InformationSink information_sink_;
  HWND accelerator_window_ = nullptr;
  HACCEL accelerators_ = nullptr;
  std::function<bool(const MSG&)> key_preview_;
};

// Application::current()->handle(), or nullptr when there is no application.
HWND application_window();

}  // namespace tessary::ui
