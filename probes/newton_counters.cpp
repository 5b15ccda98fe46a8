/*
 * Turns the live atomic counters into plain numbers: ReadCounters adds up each timed entry's
 * cells, and Difference subtracts an earlier snapshot to leave one window's share.
 */
#include "probes/newton_counters.h"

#include <bit>

namespace tamrisk::newton {

NewtonSnapshot ReadCounters(const NewtonCounters& counters, const AppliedValues& applied, const BodyCensus& census) {
  constexpr auto kRelaxed = std::memory_order_relaxed;
  NewtonSnapshot s;
  for (int id = 0; id < kTimedCount; ++id) {
    TimedTotals& totals = s.timed[id];
    // The main cell is part of the sum too: 5 calls in cell 3 and 2 in cell 16 give calls 7 and
    // mainCalls 2.
    for (int cell = 0; cell < kCells; ++cell) {
      const uint64_t calls = counters.timed[id].cells[cell].calls.load(kRelaxed);
      const uint64_t ticks = counters.timed[id].cells[cell].ticks.load(kRelaxed);
      totals.calls += calls;
      totals.ticks += ticks;
      if (cell == kMainCell) {
        totals.mainCalls = calls;
        totals.mainTicks = ticks;
      }
    }
  }
  s.tinySteps = counters.update.tinySteps.load(kRelaxed);
  // The step is kept as the float's bit pattern in a 32-bit atomic, so it is converted back bit by
  // bit, not by value.
  s.lastStep = std::bit_cast<float>(counters.update.lastStepBits.load(kRelaxed));
  for (int i = 0; i < kPhases; ++i) s.phases[i] = counters.update.phases[i].load(kRelaxed);
  for (int i = 0; i < kThreadSums; ++i) s.threads[i] = counters.update.threads[i].load(kRelaxed);
  for (int i = 0; i < kPlainCount; ++i) s.plain[i] = counters.plain[i].value.load(kRelaxed);
  s.applied = applied;
  s.census = census;
  return s;
}

NewtonSnapshot Difference(const NewtonSnapshot& now, const NewtonSnapshot& before) {
  // Starting from a copy leaves the fields that are states and not sums at their latest value.
  NewtonSnapshot d = now;
  for (int id = 0; id < kTimedCount; ++id) {
    d.timed[id].calls -= before.timed[id].calls;
    d.timed[id].ticks -= before.timed[id].ticks;
    d.timed[id].mainCalls -= before.timed[id].mainCalls;
    d.timed[id].mainTicks -= before.timed[id].mainTicks;
  }
  d.tinySteps -= before.tinySteps;
  for (int i = 0; i < kPhases; ++i) d.phases[i] -= before.phases[i];
  for (int i = 0; i < kThreadSums; ++i) d.threads[i] -= before.threads[i];
  for (int i = 0; i < kPlainCount; ++i) d.plain[i] -= before.plain[i];
  return d;
}

}  // namespace tamrisk::newton
