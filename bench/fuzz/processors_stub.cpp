// base/processors.h for the native builds (bench/fuzz.sh): the program's own processors.cpp asks Windows for the
// process's affinity mask; here Linux gives it (taskset narrows it as `start /affinity` does). The readers share
// their work out over thread_allowance() threads as in the decoder process.
#include "base/processors.h"

#include <sched.h>
#include <unistd.h>

#include <atomic>

namespace tessary {
namespace {

std::atomic<unsigned> allowance{0};

}  // namespace

unsigned processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  int count = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
  if (count <= 0) count = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  return count <= 0 ? 1u : static_cast<unsigned>(count);
}

std::uint64_t free_memory() {
  const long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
  return pages > 0 && size > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size) : 0;
}

unsigned thread_allowance() {
  const unsigned set = allowance.load(std::memory_order_relaxed);
  return set != 0 ? set : processors();
}

void set_thread_allowance(unsigned threads) { allowance.store(threads, std::memory_order_relaxed); }

}  // namespace tessary
