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
    // A picture given by Explorer opens as the Open command opens it (a folder dropped on the program's icon as a
    // folder dropped on the window); an error shows the box over the empty window.
    if (const auto picture = tessary::start_picture(GetCommandLineW())) {
      application.guard([&] { form.OpenDropped({*picture}); });
    }
    exit_code = application.run();
  });
  return exit_code;
}
