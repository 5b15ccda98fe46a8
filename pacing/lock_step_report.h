#pragma once
// The per-window lock-step line, from the differences of the pacer's counters.
#include <cstdint>
#include <string>

#include "pacing/lock_step_pacer.h"

namespace tamrisk {

struct LockStepSnapshot {
  uint64_t ticks = 0, passesBehind = 0, limitResets = 0, passesWaited = 0;
  uint64_t lengthenedSteps = 0, stepsAtCap = 0, stepSumMicros = 0;
};

class LockStepReporter {
 public:
  // Takes the counters (and zeroes the longest step), and builds the window's line.
  // gameTime is -1 when it cannot be read; now is in seconds on any steady clock.
  std::string Report(uint8_t mode, LockStepCounters& counters, double gameTime, double nowSeconds);

 private:
  LockStepSnapshot previous_;
  double previousGameTime_ = -1;
  double previousNow_ = 0;
};

}  // namespace tamrisk
