#pragma once
// An estimate of the core clock each of the two frame threads runs at: a fixed
// dependent integer chain timed with the time-stamp counter, one frame in 8.
#include <cstdint>
#include <string>

#include "profiler/window_reports.h"

namespace tamrisk {

enum CoreClockSlotId : uint32_t { kCoreClockRenderThread = 0, kCoreClockMainThread = 1 };
inline constexpr uint32_t kCoreClockSlots = 2;

// The core cycles the chain costs: each of its 2048 steps waits for a 32-bit
// multiply (3 cycles) and a subtraction (1) on current x86 cores; the rest of
// a step is off the dependency path.
inline constexpr double kCoreClockChainCycles = 8192;

// One slot's figures as the report takes them.
struct CoreClockFigures {
  uint64_t count = 0;
  double sumMhz = 0;
  double minMhz = 0;
  double maxMhz = 0;
};

// Switches sampling on and registers the window report. It does not log: the
// start-up sequence writes the line.
void EnableCoreClock();
bool CoreClockEnabled();

// 0 render thread, 1 main thread; nothing unless enabled and slot < 2. Each slot
// has one writer thread.
void SampleCoreClock(uint32_t slot);

// One INFO line per window (reporter thread).
void CoreClockReport(const WindowReportArgs& args);

// Sampling on or off without the report (EnableCoreClock's first half).
void SetCoreClockSampling(bool on);

// The chain on h as the sample runs it: 2048 dependent steps, kept step by step
// out of the optimiser's reach. An odd h stays odd.
uint32_t RunCoreClockChain(uint32_t h);

// MHz for a chain that took the given time-stamp ticks; 0 when no time passed.
double CoreClockMhz(uint64_t ticks, double tscHz);

// Adds one sample to the slot (its own thread only).
void AddCoreClockSample(uint32_t slot, double mhz);

// The slot's figures since the last take, zeroing them field by field.
CoreClockFigures TakeCoreClockSlot(uint32_t slot);

// "  core clock (estimate): render thread ... MHz (...), main thread ... MHz (...)".
std::string FormatCoreClockLine(const CoreClockFigures& render, const CoreClockFigures& main);

}  // namespace tamrisk
