/*
 * Does the probe's work on both sides of a Newton update, through function pointers that may be
 * null, in which case that part is skipped. BeforeUpdate sets the clock and thread count the
 * update will run with; AfterUpdate adds Newton's counters to the shared sums and tells the caller
 * whether to take a census.
 */
#include "probes/newton_update.h"

#include <bit>

namespace tamrisk::newton {

void BeforeUpdate(NewtonProbeCore& core, const NewtonWorld* world, newton_api::TicksCountCallback clock) {
  const NewtonReadApi& api = core.api;
  if (world != core.lastWorld.load(std::memory_order_relaxed) && api.setPerformanceClock != nullptr) {
    api.setPerformanceClock(world, clock);
    core.lastWorld.store(world, std::memory_order_relaxed);
  }
  // This must come before ThreadsBeforeUpdate, which records the count as applied and so relies on
  // it really being passed on.
  if (api.setThreadsCount == nullptr) return;
  const int32_t threads =
      core.setup.ThreadsBeforeUpdate(world, [&] { return api.getThreadsCount ? api.getThreadsCount(world) : -1; });
  if (threads > 0) api.setThreadsCount(world, threads);
}

bool AfterUpdate(NewtonProbeCore& core, const NewtonWorld* world, float step) {
  constexpr auto kRelaxed = std::memory_order_relaxed;
  const NewtonReadApi& api = core.api;
  UpdateSums& sums = core.counters.update;
  if (IsTinyStep(step)) sums.tinySteps.fetch_add(1, kRelaxed);
  // The float is kept as its bit pattern in a 32-bit atomic.
  sums.lastStepBits.store(std::bit_cast<uint32_t>(step), kRelaxed);
  if (api.readPerformanceTicks != nullptr)
    for (unsigned entry = 0; entry < kPhases; ++entry)
      sums.phases[entry].fetch_add(api.readPerformanceTicks(world, entry), kRelaxed);
  if (api.readThreadPerformanceTicks != nullptr && api.getThreadsCount != nullptr) {
    const int threads = api.getThreadsCount(world);
    // Threads beyond kThreadSums are left out of the sums.
    for (int i = 0; i < threads && i < kThreadSums; ++i)
      sums.threads[i].fetch_add(api.readThreadPerformanceTicks(world, static_cast<unsigned>(i)), kRelaxed);
  }
  // A load first: most updates find no request and write nothing shared.
  return core.censusRequested.load(kRelaxed) && core.censusRequested.exchange(false, std::memory_order_acq_rel);
}

}  // namespace tamrisk::newton
