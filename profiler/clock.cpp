#include "profiler/clock.h"

namespace tamrisk {
namespace clock_state {

// 3 GHz until calibrated, and kept when calibration fails.
double tscHz = 3e9;
bool invariant = false;
uint64_t microsPerTick32 = static_cast<uint64_t>(1e6 / 3e9 * 4294967296.0);

}  // namespace clock_state

void SetClockFrequency(double ticksPerSecond, bool invariant) {
  clock_state::invariant = invariant;
  if (ticksPerSecond > 0) clock_state::tscHz = ticksPerSecond;
  clock_state::microsPerTick32 = static_cast<uint64_t>(1e6 / clock_state::tscHz * 4294967296.0);
}

}  // namespace tamrisk
