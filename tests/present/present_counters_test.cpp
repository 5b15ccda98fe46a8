/*
 * Checks the text PresentReportLine builds from two counter snapshots and a tick frequency: totals
 * are reported as differences, and tick differences become microseconds per frame.
 */
#include "present/present_counters.h"

#include <gtest/gtest.h>

namespace tamrisk {
namespace {

TEST(PresentReportLine, MicrosecondsPerFrameOverTheWindow) {
  PresentCounters before{true, false, 100, 1000000, 2000000, 1, 4};
  PresentCounters now{true, false, 300, 1000000 + 200 * 3000, 2000000 + 200 * 1500, 3, 9};
  // 1 GHz: 3000 ticks per frame are 3.0 us, 1500 are 1.5 us.
  EXPECT_EQ(PresentReportLine(now, before, 1e9),
            "  present [dxgi active]: 200 frames, us per frame: GL copy 3.0, D3D copy and Present 1.5 | 2 resizes, "
            "5 skipped (minimized)");
}

TEST(PresentReportLine, NoFramesNoTimes) {
  PresentCounters before{true, false, 50, 900, 900, 0, 0};
  // Equal snapshots give a frame difference of 0, which would be the divisor of the averages; the
  // line must show 0.0 instead.
  PresentCounters now = before;
  now.skipped = 7;
  EXPECT_EQ(PresentReportLine(now, before, 1e9),
            "  present [dxgi active]: 0 frames, us per frame: GL copy 0.0, D3D copy and Present 0.0 | 0 resizes, "
            "7 skipped (minimized)");
}

TEST(PresentReportLine, StateWords) {
  const PresentCounters zero;
  PresentCounters fallback;
  fallback.fallback = true;
  // Both expected prefixes are 34 characters long and end at the frame count, so the rest of the
  // line is not compared here.
  EXPECT_EQ(PresentReportLine(zero, zero, 1e9).substr(0, 34), "  present [dxgi not set up yet]: 0");
  EXPECT_EQ(PresentReportLine(fallback, zero, 1e9).substr(0, 34), "  present [dxgi fallback to GL]: 0");
}

}  // namespace
}  // namespace tamrisk
