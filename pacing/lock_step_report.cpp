/*
 * Builds one log line per window from counters that run on for the whole session. Each report
 * subtracts the snapshot kept by the previous one, then stores the current values as the next
 * starting point, so a reporter must see every window of the same counters.
 */
#include "pacing/lock_step_report.h"

#include "core/wide_text.h"

namespace tamrisk {

std::string LockStepReporter::Report(uint8_t mode, LockStepCounters& counters, double gameTime, double nowSeconds) {
  const LockStepSnapshot now{counters.ticks,          counters.passesBehind, counters.limitResets,
                             counters.passesWaited,   counters.lengthenedSteps, counters.stepsAtCap,
                             counters.stepSumMicros};
  // A maximum cannot be recovered by subtraction, so it is taken and reset in one atomic step.
  const uint64_t longest = counters.longestStepMicros.exchange(0);
  const uint64_t ticks = now.ticks - previous_.ticks;

  std::string line = FormatNarrow(
      "  lock-step [%s]: %llu ticks, %llu passes behind (backlog dropped), %llu per-pass limit resets, %llu passes "
      "waited for their tick",
      LockStepModeName(mode), static_cast<unsigned long long>(ticks),
      static_cast<unsigned long long>(now.passesBehind - previous_.passesBehind),
      static_cast<unsigned long long>(now.limitResets - previous_.limitResets),
      static_cast<unsigned long long>(now.passesWaited - previous_.passesWaited));
  if (mode == kLockStepVariable) {
    // For example, 600 ticks totalling 10,200,000 µs give 17.000 ms; a window without ticks gives
    // 0.
    const double mean = ticks ? static_cast<double>(now.stepSumMicros - previous_.stepSumMicros) / 1000.0 / ticks : 0;
    line += FormatNarrow(" | steps: mean %.3f ms, longest %.3f ms, %llu lengthened, %llu at the cap", mean,
                         longest / 1000.0,
                         static_cast<unsigned long long>(now.lengthenedSteps - previous_.lengthenedSteps),
                         static_cast<unsigned long long>(now.stepsAtCap - previous_.stepsAtCap));
  }
  const double elapsed = nowSeconds - previousNow_;
  // Both ends need a readable game time, so the first report shows no speed, nor does the one
  // after a failed reading. An advance of 9.5 s in 10 s gives 95.0 %.
  if (gameTime >= 0 && previousGameTime_ >= 0 && elapsed > 0)
    line += FormatNarrow(" | game speed %.1f %%", (gameTime - previousGameTime_) * 100 / elapsed);

  previous_ = now;
  previousGameTime_ = gameTime;
  previousNow_ = nowSeconds;
  return line;
}

}  // namespace tamrisk
