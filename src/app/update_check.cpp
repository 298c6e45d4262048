#include "app/update_check.h"

#include <objbase.h>

#include <atomic>
#include <memory>
#include <utility>

#include "pipeline/built_in.h"
#include "ui/application.h"
#include "ui/question.h"
#include "web/browser.h"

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
    const pipeline::ComScope com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    web::open_in_browser(owner, decision.address);
  }
}

// What a worker thread owns: handed over at its start, freed when it ends.
struct WorkerTask {
  web::UpdateSource source;
  BrowserOpener opener;
};

DWORD WINAPI update_worker(void* parameter) {
  const std::unique_ptr<WorkerTask> task(static_cast<WorkerTask*>(parameter));
  run_update_check(task->source, task->opener);
  return 0;
}

}  // namespace

void run_update_check(const web::UpdateSource& source, const BrowserOpener& opener) {
  try {
    check(source, opener);
  } catch (...) {
    // Every failure of the check is silent: the user did not ask for it.
  }
}

WorkerThread::WorkerThread(WorkerThread&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

WorkerThread& WorkerThread::operator=(WorkerThread&& other) noexcept {
  std::swap(handle_, other.handle_);
  return *this;
}

WorkerThread::~WorkerThread() {
  if (handle_ != nullptr) CloseHandle(handle_);
}

WorkerThread launch_update_check(web::UpdateSource source, BrowserOpener opener) {
  auto task = std::make_unique<WorkerTask>(WorkerTask{std::move(source), std::move(opener)});
  const HANDLE thread = CreateThread(nullptr, 0, &update_worker, task.get(), 0, nullptr);
  if (thread == nullptr) return {};
  task.release();  // the worker owns it now
  return WorkerThread(thread);
}

void start_update_check() {
  static std::atomic<bool> started{false};
  if (started.exchange(true)) return;
  launch_update_check(web::UpdateSource{});
}

}  // namespace tessary
