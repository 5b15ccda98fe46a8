#pragma once
// Every time the plugin keeps is a time-stamp-counter reading; this converts them.
#include <cstdint>

namespace tamrisk {

// Measures the TSC against the performance counter over 250 ms (start-up only).
void CalibrateClock();

namespace clock_state {
// Written once at start-up (before any hook runs), read everywhere; the hot
// paths read them inline rather than through a call.
extern double tscHz;
extern bool invariant;
extern uint64_t microsPerTick32;
}  // namespace clock_state

inline double TscHz() { return clock_state::tscHz; }
inline bool IsTscInvariant() { return clock_state::invariant; }
// 1e6 / frequency in 32.32 fixed point, for integer conversions on hot paths.
inline uint64_t MicrosPerTick32() { return clock_state::microsPerTick32; }

inline double TicksToMicros(uint64_t ticks) { return static_cast<double>(ticks) * 1e6 / clock_state::tscHz; }
inline double TicksToMillis(uint64_t ticks) { return static_cast<double>(ticks) * 1e3 / clock_state::tscHz; }

// Sets the clock from a measurement; kept apart from CalibrateClock so the arithmetic is testable.
void SetClockFrequency(double ticksPerSecond, bool invariant);

inline uint64_t ReadTsc() { return __builtin_ia32_rdtsc(); }

}  // namespace tamrisk
