#pragma once
// The probe's state and the work around each NewtonUpdate: the performance
// clock for a new world and the step's thread count before it; tiny steps,
// Newton's phase and thread counters and the census request after it.
#include <atomic>

#include "probes/newton_api.h"
#include "probes/newton_counters.h"
#include "probes/newton_setup.h"

namespace tamrisk::newton {

struct NewtonProbeCore {
  NewtonCounters counters;
  NewtonSetup setup;
  NewtonReadApi api;  // filled at installation, read-only afterwards
  std::atomic<const NewtonWorld*> lastWorld{nullptr};  // the world whose performance clock was set last
  std::atomic<bool> censusRequested{false};
};

// Before the update: sets Newton's performance clock to `clock` when the world
// is not the last one, then passes the thread count the rule wants (if any)
// to the unwrapped NewtonSetThreadsCount.
void BeforeUpdate(NewtonProbeCore& core, const NewtonWorld* world, newton_api::TicksCountCallback clock);

// After the update: tiny steps and the last step; adds Newton's eight phase
// counters and the first min(threads, 16) thread counters. True when a census
// was requested (the request is taken).
bool AfterUpdate(NewtonProbeCore& core, const NewtonWorld* world, float step);

}  // namespace tamrisk::newton
