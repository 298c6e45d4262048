#include "app/update_check.h"

#include <objbase.h>

#include <atomic>
#include <memory>
#include <utility>

#include "ui/application.h"
#include "ui/question.h"
#include "web/browser.h"
#include "win/com.h"
#include "win/thread.h"

namespace tessary {
namespace {

using web::UpdateDecision;

void check(const web::UpdateSource& source, const BrowserOpener& opener) {
  const UpdateDecision decision = web::fetch_update_decision(source);
  if (decision.action == UpdateDecision::Action::Stop) return;
  const HWND owner = ui::application_window();
  if (ui::ask_question(owner, kUpdateQuestion) != ui::Answer::Yes) return;
  if (decision.action != UpdateDecision::Action::AskAndOpen) return;
  if (opener) {
    opener(owner, decision.address);
  } else {
    // The shell may run extensions when it starts the browser: COM, as ShellExecute asks of its callers.
    const win::ComScope com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    web::open_in_browser(owner, decision.address);
  }
}

}  // namespace

void run_update_check(const web::UpdateSource& source, const BrowserOpener& opener) {
  try {
    check(source, opener);
  } catch (...) {
    // Every failure of the check is silent: the user did not ask for it.
  }
}

win::KernelHandle launch_update_check(web::UpdateSource source, BrowserOpener opener) {
  return win::start_thread(
      [source = std::move(source), opener = std::move(opener)] { run_update_check(source, opener); });
}

void start_update_check() {
  static std::atomic<bool> started{false};
  if (started.exchange(true)) return;
  launch_update_check(web::UpdateSource{});
}

}  // namespace tessary
