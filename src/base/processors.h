// The processors this process may run on, and how many threads one piece of its work (a picture's decode, a
// set's coding) may keep busy at once.
#pragma once

#include <cstdint>

namespace tessary {

// The processors in this process's affinity mask, as `start /affinity`, a job object's limits or Wine under
// taskset leave it; the system's count when the mask cannot be read. At least 1.
unsigned processors();

// The machine's physical memory not in use now (GlobalMemoryStatusEx); 0 when the system cannot say.
std::uint64_t free_memory();

// The threads one piece of work may run at once: processors() unless set_thread_allowance gave another
// number. Several workers of one process share the processors by each taking its part: the batch tool sets
// its workers' share here, and its decoder processes the share each request carries.
unsigned thread_allowance();
// 0 goes back to processors().
void set_thread_allowance(unsigned threads);

}  // namespace tessary
