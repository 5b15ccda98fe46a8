// GPU zones' window: the ".gpuzones.csv" rows and the log line.
#include <gtest/gtest.h>

#include <memory>

#include "probes/gpu_zones_report.h"

namespace tamrisk {
namespace {

// Checks the CSV rows and the log line that the GPU zone reporter makes for each window. The
// fixture teaches a catalogue a small tree of zones and keeps one snapshot of running totals,
// which tests only ever raise. The reporter remembers the snapshot of the previous call, so
// successive Window calls on the same reporter yield differences and their order matters.
class GpuZonesReportTest : public ::testing::Test {
 protected:
  GpuZonesReportTest() {
    nodes_.Learn(0, -1, 0, 0, "RenderAll");
    nodes_.Learn(1, 0, 1, 0, "RenderWorld");
    nodes_.Learn(2, 1, 2, 0, "Draw, fast");
    nodes_.Learn(3, 0, 1, 0, "PostEffectsCallback");
  }
  void Zone(uint32_t id, uint64_t calls, uint64_t inclusiveNs, uint64_t exclusiveNs) {
    now_.calls[id] += calls;
    now_.inclusiveNs[id] += inclusiveNs;
    now_.exclusiveNs[id] += exclusiveNs;
  }

  NodeCatalogue nodes_;
  GpuZoneSnapshot now_;
  GpuZonesReporter reporter_;
};

TEST_F(GpuZonesReportTest, RowsForKnownZonesThatRanInTheWindow) {
  now_.framesCollected = 2;
  now_.framesSkipped = 1;
  now_.wholeFrameNs = 5'000'000;
  Zone(1, 2, 3'000'000, 1'000'000);
  Zone(2, 4, 2'000'000, 2'000'000);
  Zone(3, 2, 1'500'000, 1'500'000);
  Zone(7, 2, 9'000'000, 9'000'000);  // not known to the reporter
  GpuZonesWindow w = reporter_.Window(now_, nodes_, 3, 12.5);
  // The CSV holds the window's totals in microseconds, the line milliseconds per frame: 5,000,000
  // ns is 5000.0 in the row and, over 2 frames, 2.500 in the line. A comma in a zone's name
  // becomes a space, which keeps the row's columns intact.
  EXPECT_EQ(w.csv,
            "3,12.500,-1,-1,0,2,5000.0,5000.0,(RenderAll)\n"
            "3,12.500,1,0,1,2,3000.0,1000.0,RenderAll/RenderWorld\n"
            "3,12.500,2,1,2,4,2000.0,2000.0,RenderAll/RenderWorld/Draw  fast\n"
            "3,12.500,3,0,1,2,1500.0,1500.0,RenderAll/PostEffectsCallback\n");
  EXPECT_EQ(w.line,
            "  GPU zones: 2 frames sampled, 1 skipped | RenderAll 2.500 ms on the GPU per frame | exclusive ms per "
            "frame: Draw  fast 1.000, PostEffectsCallback 0.750, RenderWorld 0.500");

  // The next window: differences only; a zone that did not run has no row.
  now_.framesCollected = 3;
  now_.wholeFrameNs = 6'000'000;
  Zone(3, 1, 400'000, 400'000);
  w = reporter_.Window(now_, nodes_, 4, 13.5);
  EXPECT_EQ(w.csv,
            "4,13.500,-1,-1,0,1,1000.0,1000.0,(RenderAll)\n"
            "4,13.500,3,0,1,1,400.0,400.0,RenderAll/PostEffectsCallback\n");
  EXPECT_EQ(w.line,
            "  GPU zones: 1 frames sampled, 0 skipped | RenderAll 1.000 ms on the GPU per frame | exclusive ms per "
            "frame: PostEffectsCallback 0.400");

  // Nothing changed since the last call: even the whole-frame row is left out, and the mean over 0
  // frames is written as 0.000.
  w = reporter_.Window(now_, nodes_, 5, 14.5);
  EXPECT_EQ(w.csv, "");
  EXPECT_EQ(w.line,
            "  GPU zones: 0 frames sampled, 0 skipped | RenderAll 0.000 ms on the GPU per frame | exclusive ms per "
            "frame:");
}

TEST_F(GpuZonesReportTest, TheLineNamesAtMostEightZonesLargestFirst) {
  for (uint32_t id = 10; id < 20; ++id) {
    nodes_.Learn(id, 0, 1, 0, ("Z" + std::to_string(id)).c_str());
    Zone(id, 1, id * 1000'000ull, id * 1000'000ull);
  }
  now_.framesCollected = 1;
  const GpuZonesWindow w = reporter_.Window(now_, nodes_, 1, 1.0);
  EXPECT_NE(w.line.find("frame: Z19 19.000, Z18 18.000,"), std::string::npos) << w.line;
  EXPECT_NE(w.line.find(", Z12 12.000"), std::string::npos) << w.line;
  EXPECT_EQ(w.line.find("Z11"), std::string::npos) << w.line;
  // The eighth zone's figure ends in 0, so nothing may follow it, not even a separator.
  EXPECT_EQ(w.line.back(), '0');
}

}  // namespace
}  // namespace tamrisk
