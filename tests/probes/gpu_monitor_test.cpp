// The GPU monitor's rounds, window means and the GPU's description.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "probes/gpu_monitor.h"

namespace tamrisk {
namespace {

// Checks how rounds of GPU readings become a window's log line and how the GPU's name becomes its
// description. Round builds a reading with all five read flags set; the tests clear flags or vary
// the figures, add the rounds to the counters, and hand a snapshot with the caller's previous sums
// to GpuMonitorLine. That call also moves the previous sums forward, so asking again without new
// rounds gives no line.
GpuRound Round(unsigned busy, unsigned memory, unsigned graphics, unsigned memoryMhz, unsigned mw, int pstate) {
  GpuRound r;
  r.utilizationRead = r.graphicsClockRead = r.memoryClockRead = r.powerRead = r.pstateRead = true;
  r.gpuBusy = busy;
  r.memoryBusy = memory;
  r.graphicsMhz = graphics;
  r.memoryMhz = memoryMhz;
  r.powerMw = mw;
  r.pstate = pstate;
  return r;
}

TEST(GpuMonitor, RoundsThatFailedAReadingAreLeftOutOrCountZero) {
  struct Case {
    const char* name;
    void (*spoil)(GpuRound&);
    bool added;
    const char* line;
  };
  // The figures are means of the two rounds: (40 + 42) / 2 = 41.0 % busy and (85000 + 85600) / 2
  // mW = 85.3 W. A failed utilisation or clock reading drops the whole round, while failed power
  // or performance state keeps it and counts as 0.
  const Case cases[] = {
      {"all read", [](GpuRound&) {}, true,
       "  GPU (NVML): 41.0 % busy, memory 12.0 %, 1500 MHz graphics, 7000 MHz memory, 85.3 W, P2.0 (2 samples)"},
      {"utilisation failed", [](GpuRound& r) { r.utilizationRead = false; }, false, nullptr},
      {"graphics clock failed", [](GpuRound& r) { r.graphicsClockRead = false; }, false, nullptr},
      {"memory clock failed", [](GpuRound& r) { r.memoryClockRead = false; }, false, nullptr},
      {"power failed", [](GpuRound& r) { r.powerRead = false; }, true,
       "  GPU (NVML): 41.0 % busy, memory 12.0 %, 1500 MHz graphics, 7000 MHz memory, 0.0 W, P2.0 (2 samples)"},
      {"performance state failed", [](GpuRound& r) { r.pstateRead = false; }, true,
       "  GPU (NVML): 41.0 % busy, memory 12.0 %, 1500 MHz graphics, 7000 MHz memory, 85.3 W, P0.0 (2 samples)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GpuMonitorCounters counters;
    GpuRound a = Round(40, 10, 1400, 7000, 85'000, 2), b = Round(42, 14, 1600, 7000, 85'600, 2);
    c.spoil(a);
    c.spoil(b);
    EXPECT_EQ(counters.AddRound(a), c.added);
    EXPECT_EQ(counters.AddRound(b), c.added);
    GpuMonitorSums previous;
    const auto line = GpuMonitorLine(counters.Snapshot(), previous);
    if (c.line == nullptr) {
      EXPECT_FALSE(line.has_value());
    } else {
      ASSERT_TRUE(line.has_value());
      EXPECT_EQ(*line, c.line);
    }
  }
}

TEST(GpuMonitor, EachWindowMeansItsOwnRoundsAndAnEmptyWindowWritesNothing) {
  GpuMonitorCounters counters;
  GpuMonitorSums previous;
  counters.AddRound(Round(100, 100, 2000, 8000, 300'000, 0));
  ASSERT_TRUE(GpuMonitorLine(counters.Snapshot(), previous).has_value());
  EXPECT_FALSE(GpuMonitorLine(counters.Snapshot(), previous).has_value());
  // If the first round leaked into this window, busy would read (100 + 3 x 10) / 4 = 32.5 %
  // instead of 10.0 %.
  for (int i = 0; i < 3; ++i) counters.AddRound(Round(10, 20, 300, 400, 5'000, 8));
  EXPECT_EQ(GpuMonitorLine(counters.Snapshot(), previous),
            "  GPU (NVML): 10.0 % busy, memory 20.0 %, 300 MHz graphics, 400 MHz memory, 5.0 W, P8.0 (3 samples)");
}

TEST(GpuMonitor, TheNameIsReadWithinItsNinetySixBytes) {
  // Exactly 96 bytes on the heap, with no terminator: a read past them is an
  // AddressSanitizer report.
  const auto name = std::make_unique<char[]>(96);
  std::memset(name.get(), 'G', 96);
  EXPECT_EQ(GpuDescription(name.get(), true, 2), std::wstring(96, L'G') + L" (GPU 0 of 2)");

  // The copy writes a terminator, so the name ends there although the rest of the block still
  // holds G.
  std::strcpy(name.get(), "Stand-in GPU \xE9");
  EXPECT_EQ(GpuDescription(name.get(), true, 1), L"Stand-in GPU \u00E9 (GPU 0 of 1)");
  EXPECT_EQ(GpuDescription(name.get(), false, 3), L" (GPU 0 of 3)");
}

}  // namespace
}  // namespace tamrisk
