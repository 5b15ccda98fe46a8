#pragma once
// Every time the plugin keeps is a time-stamp-counter reading; this converts them.
#include <cstdint>

namespace tamrisk {

// Measures the TSC against the performance counter over 250 ms (start-up only).
void CalibrateClock();

double TscHz();
bool IsTscInvariant();
// 1e6 / frequency in 32.32 fixed point, for integer conversions on hot paths.
uint64_t MicrosPerTick32();

double TicksToMicros(uint64_t ticks);
double TicksToMillis(uint64_t ticks);

// Sets the clock from a measurement; kept apart from CalibrateClock so the arithmetic is testable.
void SetClockFrequency(double ticksPerSecond, bool invariant);

inline uint64_t ReadTsc() { return __builtin_ia32_rdtsc(); }

}  // namespace tamrisk
