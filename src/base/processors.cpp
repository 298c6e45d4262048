/*
 * Reports the processors and physical memory there are to work with, and keeps one process-wide
 * thread allowance in an atomic, so threads may read and set it at once.
 */
#include "base/processors.h"

#include <windows.h>

#include <atomic>
#include <bit>
#include <thread>

namespace tessary {
namespace {

std::atomic<unsigned> allowance{0};

}  // namespace

unsigned processors() {
  DWORD_PTR process = 0, system = 0;
  unsigned count = 0;
  // One bit stands for one processor: a mask of binary 1011 counts 3. A count of 0 falls through
  // to the system's figure, which may itself be 0.
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) count = static_cast<unsigned>(std::popcount(process));
  if (count == 0) count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : count;
}

std::uint64_t free_memory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof(status);
  return GlobalMemoryStatusEx(&status) ? status.ullAvailPhys : 0;
}

unsigned thread_allowance() {
  const unsigned set = allowance.load(std::memory_order_relaxed);
  return set != 0 ? set : processors();
}

void set_thread_allowance(unsigned threads) { allowance.store(threads, std::memory_order_relaxed); }

}  // namespace tessary
