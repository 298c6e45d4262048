// Tessary's entry: the application, the main window, the message loop.
#include <windows.h>

#include "app/Unit1.h"
#include "ui/application.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  tessary::ui::Application application(instance);
  int exit_code = 1;
  application.guard([&] {
    tessary::TForm1 form;
    form.Show();
    exit_code = application.run();
  });
  return exit_code;
}
