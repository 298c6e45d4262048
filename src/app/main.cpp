// Tessary's entry: the application, the main window, the picture given on the command line, the message loop.
#include <windows.h>

#include "app/Unit1.h"
#include "app/command_line.h"
#include "decode/decoder_child.h"
#include "ui/application.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  // Started as a decoder process (decode/decoder_child.h): nothing else.
  if (const auto child = tessary::decode::run_decoder_child_if_asked()) return *child;
  tessary::ui::Application application(instance);
  int exit_code = 1;
  application.guard([&] {
    tessary::TForm1 form;
    form.Show();
    application.set_accelerators(form.hwnd(), form.accelerators());
    application.set_key_preview([&form](const MSG& msg) { return form.pre_translate(msg); });
    // Pictures and folders given by Explorer open as they would dropped on the window: one picture as the Open
    // command opens it, several as a run of many sets; an error shows the box over the window.
    if (const auto pictures = tessary::start_pictures(GetCommandLineW()); !pictures.empty()) {
      application.guard([&] { form.OpenDropped(pictures); });
    }
    exit_code = application.run();
  });
  return exit_code;
}
