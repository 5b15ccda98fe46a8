#include "profiler/clock.h"

namespace tamrisk {
namespace {

// 3 GHz until calibrated, and kept when calibration fails.
double g_tscHz = 3e9;
bool g_invariant = false;
uint64_t g_microsPerTick32 = static_cast<uint64_t>(1e6 / 3e9 * 4294967296.0);

}  // namespace

void SetClockFrequency(double ticksPerSecond, bool invariant) {
  g_invariant = invariant;
  if (ticksPerSecond > 0) g_tscHz = ticksPerSecond;
  g_microsPerTick32 = static_cast<uint64_t>(1e6 / g_tscHz * 4294967296.0);
}

double TscHz() { return g_tscHz; }
bool IsTscInvariant() { return g_invariant; }
uint64_t MicrosPerTick32() { return g_microsPerTick32; }

double TicksToMicros(uint64_t ticks) { return static_cast<double>(ticks) * 1e6 / g_tscHz; }
double TicksToMillis(uint64_t ticks) { return static_cast<double>(ticks) * 1e3 / g_tscHz; }

}  // namespace tamrisk
