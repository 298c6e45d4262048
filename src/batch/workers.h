// How many pictures tessary-batch works on at once, and how many threads each may keep busy: as many workers as
// the processors it may run on, fewer when the machine's free memory or the tool's own allowance would not hold
// them, or the number --jobs gives.
#pragma once

#include <cstdint>

#include "pipeline/layout.h"

namespace tessary::batch {

// The most workers a run takes, --jobs included: each is a thread of the tool and a decoder process of its own.
inline constexpr int kMaxWorkers = 64;

// What one worker costs in memory, in bytes: its decoder process at its peak (the process itself, the picture's
// answer in the data section it shares with the tool, the reader's buffers for a picture it streams), and what
// the worker holds in the tool's own process (the answer's pixels, the composed picture and its sheets, the
// files coded before they are written).
struct WorkerCost {
  std::uint64_t decoder = 0;
  std::uint64_t own = 0;
};

// The cost of a worker making sets of the layout, from the figures bench/batch_bench.sh measures.
WorkerCost worker_cost(const pipeline::Layout& layout);

// What the run has to share.
struct WorkerBudget {
  unsigned processors = 1;        // in the process's affinity mask (base/processors.h)
  std::uint64_t free_memory = 0;  // the machine's physical memory not in use; 0 when the system cannot say
  WorkerCost cost;
  std::uint64_t pictures = 0;  // the pictures of the run; 0 when not known (a list read from a pipe)
  int jobs = 0;                // --jobs N; 0 when not given
};

struct WorkerPlan {
  int workers = 1;       // 1 to kMaxWorkers
  unsigned threads = 1;  // the thread allowance of each worker's decode and set coding, at least 1
  friend bool operator==(const WorkerPlan&, const WorkerPlan&) = default;
};

// The tool's own process without workers (22 MB measured under Wine), and the most it lets its workers add to it,
// so that it stays under 100 MB.
inline constexpr std::uint64_t kOwnFootprint = 24ull << 20;
inline constexpr std::uint64_t kOwnAllowance = 72ull << 20;

// One worker for each processor; no more than the free memory holds at their cost (decoder and own together),
// nor than the tool's own allowance holds at their own cost above its footprint, nor than there are pictures;
// always at least one. --jobs N sets the workers instead of the processors and the free memory: N of them,
// fewer only when there are fewer pictures or the tool's own allowance would not hold them.
// The processors are shared out among the workers: each worker's threads are processors / workers, at least 1,
// so that the workers' decoders and codings together keep no more threads busy than there are processors.
WorkerPlan plan_workers(const WorkerBudget& budget);

}  // namespace tessary::batch
