#include "batch/workers.h"

#include <algorithm>

#include "pipeline/banded_set.h"

namespace tessary::batch {
namespace {

std::uint64_t pixel_bytes(Size size) {
  return static_cast<std::uint64_t>(size.width) * static_cast<std::uint64_t>(size.height) * 4;
}

}  // namespace

WorkerCost worker_cost(const pipeline::Layout& layout) {
  // Measured under Wine (docs/workers-and-threads.md): a decoder process streaming a 4000x3000 JPEG into the
  // wall's 320x480 peaks at about 14 MB besides the answer's pixels. In the tool, a worker holds the answer
  // twice (the data section it shares with its decoder, and the source the set is drawn from), the composed
  // picture when it is not the source itself, the sheets when they are not the composed picture, the coded
  // files of a set (counted at a quarter of its pixels) and its thread, about 1 MB: about 3.5 MB a worker for
  // the wall at x1, as measured.
  constexpr std::uint64_t kDecoderProcess = 14ull << 20;
  constexpr std::uint64_t kOwnThread = 1ull << 20;
  const bool composed_is_source = layout.composed == layout.source;
  const bool one_whole_sheet = layout.sheet_count == 1 && layout.sheets[0] == Rect{0, 0, layout.composed.width, layout.composed.height};
  std::uint64_t sheets = 0;
  for (int s = 0; s < layout.sheet_count; ++s) {
    const Rect& sheet = layout.sheets[static_cast<size_t>(s)];
    sheets += pixel_bytes({sheet.width(), sheet.height()});
  }
  WorkerCost cost;
  cost.decoder = kDecoderProcess + pixel_bytes(layout.source);
  // A set made in bands (the nine-grid) holds a few bands of the answer and the files coded ahead of the save.
  if (pipeline::made_in_bands(layout, pipeline::OutputFormat::Jpeg)) {
    cost.own = kOwnThread + pipeline::banded_set_bytes(layout);
    return cost;
  }
  cost.own = kOwnThread + 2 * pixel_bytes(layout.source) + (composed_is_source ? 0 : pixel_bytes(layout.composed)) +
             (composed_is_source && one_whole_sheet ? 0 : sheets) + pixel_bytes(layout.composed) / 4;
  return cost;
}

WorkerPlan plan_workers(const WorkerBudget& budget) {
  const std::uint64_t processors = std::max(1u, budget.processors);
  std::uint64_t workers = processors;
  if (budget.jobs > 0) {
    workers = static_cast<std::uint64_t>(budget.jobs);
  } else {
    const std::uint64_t each = budget.cost.decoder + budget.cost.own;
    if (budget.free_memory != 0 && each != 0) workers = std::min(workers, budget.free_memory / each);
  }
  // --jobs included: the tool's own process stays within its allowance whatever the number asked for.
  if (budget.cost.own != 0) workers = std::min(workers, kOwnAllowance / budget.cost.own);
  if (budget.pictures != 0) workers = std::min(workers, budget.pictures);
  workers = std::clamp<std::uint64_t>(workers, 1, kMaxWorkers);
  WorkerPlan plan;
  plan.workers = static_cast<int>(workers);
  plan.threads = static_cast<unsigned>(std::max<std::uint64_t>(1, processors / workers));
  return plan;
}

}  // namespace tessary::batch
