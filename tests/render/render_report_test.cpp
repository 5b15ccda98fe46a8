/*
 * Checks the render thread's report and install lines as whole strings, the subtraction of
 * counters, and the adding up of GPU query times. Report counters are window totals: CPU-side
 * times are divided by the frames handed over, GPU times by the timed frames. Segments with
 * nothing to show are left out, as the quiet window proves.
 */
#include "render/render_report.h"

#include <gtest/gtest.h>

namespace tamrisk {
namespace {

constexpr double kTscHz = 1e9;  // one tick = 1 ns

TEST(RenderThreadReportText, QuietWindowHasOnlyTheHeadAndTheGuardedCalls) {
  RenderReportInput input;
  input.stateName = "serial";
  input.window.serialFrames = 300;
  input.window.guardedCalls = 12;
  input.tscHz = kTscHz;
  EXPECT_EQ(FormatRenderThreadReport(input),
            "  render thread [serial]: 0 frames handed over, 300 serial | 12 guarded calls");
}

TEST(RenderThreadReportText, EverySegmentPerFrame) {
  RenderReportInput input;
  input.stateName = "render";
  RenderThreadCounters& w = input.window;
  w.framesHandedOver = 100;
  w.serialFrames = 60;
  w.mainWaits = 250;
  w.asyncJobs = 50;
  // Divided by the 100 frames handed over; the 60 serial frames do not count. The overhead is main
  // wait less render work, 5.0 - 4.2 = 0.8, over 250 / 100 = 2.50 calls, with 50 / 100 = 0.50 not
  // waited for.
  w.mainWaitTicks = 500'000;    // 5 us per frame
  w.renderBusyTicks = 420'000;  // 4.2
  w.renderAllTicks = 300'000;
  w.presentTicks = 100'000;
  // 10 ns per frame, which rounds to 0.0 us, as do the 20 ns of the next line.
  w.fenceCreateTicks = 1'000;
  w.fenceWaitTicks = 2'000;
  w.movesToRender = 2;
  w.movesBack = 1;
  w.moveTicks = 1'500'000;  // 1.5 ms
  w.gpuTimedFrames = 4;
  // GPU sums are divided by the 4 timed frames: 8 ms / 4 = 2.000 ms.
  w.gpuRenderToSwapNs = 8'000'000;
  w.gpuFenceWaitNs = 40'000;
  w.gpuSwapNs = 400'000;
  w.gpuQueuedAtRenderAllNs = 1'000'000;
  w.gpuQueuedAtSwapNs = 2'000'000;
  w.guardedCalls = 3;
  input.cpuTimesRead = true;
  // The first number is in ticks, the other two in units of 100 ns: 400,000 ticks over 100 frames
  // is 4.0 us per frame, and 3,000 units, or 300 us, is 3.0 us.
  input.renderCpu = {400'000, 3'000, 1'000};
  input.mainCpu = {900'000, 8'000, 2'000};
  input.lastBackSlot = 5;
  input.lastBackRva = 0x3A1B2C;
  input.tscHz = kTscHz;
  EXPECT_EQ(FormatRenderThreadReport(input),
            "  render thread [render]: 100 frames handed over, 60 serial"
            " | us per frame: main waited 5.0, render thread worked 4.2 (RenderAll 3.0, swap 1.0), overhead 0.8 over "
            "2.50 calls (+0.50 not waited for), fence 0.0, GPU sync 0.0"
            " | CPU us per frame: render thread 4.0 on core (user 3.0, kernel 1.0), main thread 9.0 on core (user 8.0, "
            "kernel 2.0)"
            " | context moves: 2 to the render thread, 1 back, 1.50 ms (last back for slot 5 from RVA 0x3A1B2C)"
            " | GPU ms per frame: 2.000 RenderAll to the swap, 0.010 upload fence wait, 0.100 swap (4 timed); queued "
            "ahead 0.250 ms at RenderAll, 0.500 ms at the swap"
            " | 3 guarded calls");
}

TEST(RenderThreadReportText, CountersSubtractFieldByField) {
  RenderThreadCounters later, earlier;
  later.framesHandedOver = 10;
  later.gpuQueuedAtSwapNs = 7;
  earlier.framesHandedOver = 4;
  earlier.gpuQueuedAtSwapNs = 2;
  const RenderThreadCounters d = later - earlier;
  EXPECT_EQ(d.framesHandedOver, 6u);
  EXPECT_EQ(d.gpuQueuedAtSwapNs, 5u);
  EXPECT_EQ(d.serialFrames, 0u);
}

TEST(RenderThreadInstallLine, OverlapTextFollowsTheStrongestOverlap) {
  InstallLineInput in;
  in.dispatchChained = true;
  in.guarded = 56;
  in.slots = 66;
  // The fraction is cut off, not rounded: the line shows 49.
  in.mainSpinMicros = 49.9;
  in.renderSpinMicros = 100000;
  in.affinityKind = 3;
  const std::string head =
      "Render thread: RenderAll original, updater dispatch already hooked by another mod (chained); guards on 56 of 66 "
      "cLowLevelGraphicsSDL slots; spin 49 us main, 100000 us render thread; affinity separate cores";
  EXPECT_EQ(FormatInstallLine(in), head);
  in.asyncPresent = true;
  EXPECT_EQ(FormatInstallLine(in), head + "; present overlaps the next frame");
  // asyncPresent stays set from here on; the stronger text replaces the weaker one, and
  // releaseAtPost adds to it.
  in.overlapPasses = true;
  EXPECT_EQ(FormatInstallLine(in), head + "; passes and present overlap the next frame");
  in.overlapCulling = true;
  EXPECT_EQ(FormatInstallLine(in), head + "; culling, passes and present overlap the next frame");
  in.releaseAtPost = true;
  EXPECT_EQ(FormatInstallLine(in), head + "; culling, passes and present overlap the next frame, released at the post");
  for (const auto& [kind, text] : {std::pair<uint8_t, const char*>{0, "free"}, {1, "same CPU"},
                                   {2, "hyperthread sibling"}, {7, "free"}})
    EXPECT_STREQ(AffinityKindText(kind), text);
}

TEST(GpuTiming, OutOfOrderQueriesAddNothingAndQueuedAheadNeedsAnEarlierCpuSideTime) {
  RenderThreadCounters sums;
  AddGpuTimedFrame({{100, 150, 150, 400}, 50, 60}, sums);  // RenderAll took no GPU time: dropped
  EXPECT_EQ(sums.gpuTimedFrames, 0u);

  // Queries 1 and 2 are in order, 5000 - 900 = 4100, so the frame counts; a pair that is out of
  // order adds 0 and not a wrapped difference.
  AddGpuTimedFrame({{1000, 900, 5000, 4000}, 0, 6000}, sums);
  EXPECT_EQ(sums.gpuTimedFrames, 1u);
  EXPECT_EQ(sums.gpuRenderToSwapNs, 4100u);
  EXPECT_EQ(sums.gpuFenceWaitNs, 0u);  // query 1 before query 0
  EXPECT_EQ(sums.gpuSwapNs, 0u);       // query 3 before query 2
  EXPECT_EQ(sums.gpuQueuedAtRenderAllNs, 0u);  // no CPU-side time
  EXPECT_EQ(sums.gpuQueuedAtSwapNs, 0u);       // CPU-side time not earlier

  // Added to the sums: 3000 - 1200 = 1800 for the render part; query 0 is 300 after its CPU-side
  // time of 700, and query 2 is 100 after 2900.
  AddGpuTimedFrame({{1000, 1200, 3000, 3500}, 700, 2900}, sums);
  EXPECT_EQ(sums.gpuTimedFrames, 2u);
  EXPECT_EQ(sums.gpuRenderToSwapNs, 4100u + 1800u);
  EXPECT_EQ(sums.gpuFenceWaitNs, 200u);
  EXPECT_EQ(sums.gpuSwapNs, 500u);
  EXPECT_EQ(sums.gpuQueuedAtRenderAllNs, 300u);
  EXPECT_EQ(sums.gpuQueuedAtSwapNs, 100u);
}

}  // namespace
}  // namespace tamrisk
