// A worker thread that owns its work: the callable moves to the thread and is destroyed there when it ends.
#pragma once

#include <windows.h>

#include <memory>
#include <utility>

#include "win/kernel.h"

namespace tessary::win {

// Starts a thread (default stack size) that runs work() once and returns at once. The handle only lets the
// caller wait for the thread; closing it does not stop the thread. An empty handle when the thread could not
// be started (work is then destroyed here, not run). work() must not throw.
template <class Work>
KernelHandle start_thread(Work work) {
  auto owned = std::make_unique<Work>(std::move(work));
  const LPTHREAD_START_ROUTINE run = [](void* parameter) -> DWORD {
    const std::unique_ptr<Work> work(static_cast<Work*>(parameter));
    (*work)();
    return 0;
  };
  KernelHandle thread(CreateThread(nullptr, 0, run, owned.get(), 0, nullptr));
  if (thread) owned.release();  // the thread owns it now
  return thread;
}

}  // namespace tessary::win
