/*
 * Turns counters into the text of the install line and the window report, and folds GPU timestamps
 * into the sums that the report later averages. The functions keep no state: the caller passes in
 * finished window differences, and optional segments are appended only when the counts behind them
 * are above zero. That test also protects the divisions by a frame count.
 */
#include "render/render_report.h"

#include "core/wide_text.h"
#include "render/counter_struct.h"
#include "render/thread_placement.h"

namespace tamrisk {
namespace {

// uint64_t is unsigned long on some platforms, while %llu in a variadic call needs exactly
// unsigned long long.
unsigned long long Ull(uint64_t value) { return static_cast<unsigned long long>(value); }

}  // namespace

RenderThreadCounters operator-(const RenderThreadCounters& later, const RenderThreadCounters& earlier) {
  return CounterDifference(later, earlier);
}

std::string FormatRenderThreadReport(const RenderReportInput& in) {
  const RenderThreadCounters& w = in.window;
  std::string line = FormatNarrow("  render thread [%s]: %llu frames handed over, %llu serial", in.stateName,
                             Ull(w.framesHandedOver), Ull(w.serialFrames));
  if (w.framesHandedOver > 0) {
    const double frames = static_cast<double>(w.framesHandedOver);
    // Ticks to microseconds per frame: 6,000,000 ticks at 3 GHz over 2 frames are 2000 us, so 1000
    // us per frame.
    const auto perFrame = [&](uint64_t ticks) { return static_cast<double>(ticks) * 1e6 / in.tscHz / frames; };
    const double waited = perFrame(w.mainWaitTicks);
    const double worked = perFrame(w.renderBusyTicks);
    // Overhead is waited minus worked and goes negative when the threads overlap: 300 us waited
    // against 900 us worked gives -600. The waited time also includes the posting time of
    // asynchronous jobs, which are not among the counted waits.
    line += FormatNarrow(
        " | us per frame: main waited %.1f, render thread worked %.1f (RenderAll %.1f, swap %.1f), overhead %.1f over "
        "%.2f calls (+%.2f not waited for), fence %.1f, GPU sync %.1f",
        waited, worked, perFrame(w.renderAllTicks), perFrame(w.presentTicks), waited - worked,
        static_cast<double>(w.mainWaits) / frames, static_cast<double>(w.asyncJobs) / frames,
        perFrame(w.fenceCreateTicks), perFrame(w.fenceWaitTicks));
    if (in.cpuTimesRead) {
      // Thread times come in units of 100 ns, ten to a microsecond: 50,000 units over 5 frames are
      // 1000 us per frame.
      const auto micros100ns = [&](uint64_t units) { return static_cast<double>(units) / 10.0 / frames; };
      line += FormatNarrow(
          " | CPU us per frame: render thread %.1f on core (user %.1f, kernel %.1f), main thread %.1f on core (user "
          "%.1f, kernel %.1f)",
          perFrame(in.renderCpu.cycles), micros100ns(in.renderCpu.user100ns), micros100ns(in.renderCpu.kernel100ns),
          perFrame(in.mainCpu.cycles), micros100ns(in.mainCpu.user100ns), micros100ns(in.mainCpu.kernel100ns));
    }
  }
  // Outside the frame block, so moves also show in a window that handed over no frame. The time is
  // the window's total, not a per-frame figure.
  if (w.movesToRender + w.movesBack > 0) {
    line += FormatNarrow(" | context moves: %llu to the render thread, %llu back, %.2f ms", Ull(w.movesToRender),
                    Ull(w.movesBack), static_cast<double>(w.moveTicks) * 1e3 / in.tscHz);
    // Slot and RVA are the latest values, not window differences, so they are shown only if a move
    // back happened in this window.
    if (w.movesBack > 0)
      line += FormatNarrow(" (last back for slot %u from RVA 0x%llX)", in.lastBackSlot, Ull(in.lastBackRva));
  }
  line += in.overlapSegments;
  if (w.gpuTimedFrames > 0) {
    const double timed = static_cast<double>(w.gpuTimedFrames);
    // Averages over the frames whose GPU results arrived, which can be fewer than the frames
    // handed over.
    const auto ms = [&](uint64_t ns) { return static_cast<double>(ns) / 1e6 / timed; };
    line += FormatNarrow(
        " | GPU ms per frame: %.3f RenderAll to the swap, %.3f upload fence wait, %.3f swap (%llu timed); queued "
        "ahead %.3f ms at RenderAll, %.3f ms at the swap",
        ms(w.gpuRenderToSwapNs), ms(w.gpuFenceWaitNs), ms(w.gpuSwapNs), Ull(w.gpuTimedFrames),
        ms(w.gpuQueuedAtRenderAllNs), ms(w.gpuQueuedAtSwapNs));
  }
  line += FormatNarrow(" | %llu guarded calls", Ull(w.guardedCalls));
  return line;
}

const char* AffinityKindText(uint8_t kind) {
  switch (kind) {
    case kAffinitySame: return "same CPU";
    case kAffinitySibling: return "hyperthread sibling";
    case kAffinityCores: return "separate cores";
    default: return "free";
  }
}

std::string FormatInstallLine(const InstallLineInput& in) {
  const auto origin = [](bool chained) { return chained ? "already hooked by another mod (chained)" : "original"; };
  std::string line = FormatNarrow(
      "Render thread: RenderAll %s, updater dispatch %s; guards on %u of %u cLowLevelGraphicsSDL slots; spin %llu us "
      "main, %llu us render thread; affinity %s",
      origin(in.renderAllChained), origin(in.dispatchChained), in.guarded, in.slots,
      static_cast<unsigned long long>(in.mainSpinMicros), static_cast<unsigned long long>(in.renderSpinMicros),
      AffinityKindText(in.affinityKind));
  // Tested from the widest overlap to the narrowest, because a wider one implies the narrower.
  // With no flag set the line ends at the affinity.
  if (in.overlapCulling && in.releaseAtPost)
    line += "; culling, passes and present overlap the next frame, released at the post";
  else if (in.overlapCulling)
    line += "; culling, passes and present overlap the next frame";
  else if (in.overlapPasses)
    line += "; passes and present overlap the next frame";
  else if (in.asyncPresent)
    line += "; present overlaps the next frame";
  return line;
}

void AddGpuTimedFrame(const GpuTimedFrame& f, RenderThreadCounters& sums) {
  const uint64_t* q = f.query;
  // Rejects the whole frame before any sum changes. Queries of 100, 150, 400 and 420 add 50 ns
  // fence wait, 250 ns render to swap and 20 ns swap.
  if (!(q[1] < q[2])) return;
  sums.gpuRenderToSwapNs += q[2] - q[1];
  sums.gpuTimedFrames += 1;
  // These outer pairs are clamped to 0 instead of dropping the frame, as an unsigned difference
  // would wrap to a huge value.
  sums.gpuFenceWaitNs += q[1] > q[0] ? q[1] - q[0] : 0;
  sums.gpuSwapNs += q[3] > q[2] ? q[3] - q[2] : 0;
  const auto queued = [](uint64_t query, int64_t cpuSide) {
    // How far the GPU was behind when the query was issued: CPU side 900 and query 1000 give 100,
    // CPU side 1100 gives 0. Testing for a positive value first keeps a negative one from becoming
    // huge in the cast.
    return cpuSide > 0 && static_cast<uint64_t>(cpuSide) < query ? query - static_cast<uint64_t>(cpuSide) : 0;
  };
  sums.gpuQueuedAtRenderAllNs += queued(q[0], f.cpuSideAtRenderAll);
  sums.gpuQueuedAtSwapNs += queued(q[2], f.cpuSideAtSwap);
}

}  // namespace tamrisk
