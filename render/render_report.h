#pragma once
// The render thread's figures and the text of its lines: the install line and
// the per-window report. Counters are cumulative; a report gets the difference
// to the previous one.
#include <cstdint>
#include <string>

namespace tamrisk {

struct RenderThreadCounters {
  uint64_t framesHandedOver = 0;
  uint64_t serialFrames = 0;
  uint64_t mainWaits = 0;       // synchronous jobs and frame waits
  uint64_t asyncJobs = 0;       // jobs posted without waiting
  uint64_t movesToRender = 0;
  uint64_t movesBack = 0;
  uint64_t guardedCalls = 0;
  // Time-stamp ticks.
  uint64_t mainWaitTicks = 0;
  uint64_t renderBusyTicks = 0;
  uint64_t fenceCreateTicks = 0;
  uint64_t fenceWaitTicks = 0;
  uint64_t renderAllTicks = 0;
  uint64_t presentTicks = 0;
  uint64_t moveTicks = 0;
  // GPU timing, ns.
  uint64_t gpuTimedFrames = 0;
  uint64_t gpuRenderToSwapNs = 0;
  uint64_t gpuFenceWaitNs = 0;
  uint64_t gpuSwapNs = 0;
  uint64_t gpuQueuedAtRenderAllNs = 0;
  uint64_t gpuQueuedAtSwapNs = 0;
};

RenderThreadCounters operator-(const RenderThreadCounters& later, const RenderThreadCounters& earlier);

struct ThreadCpuTimes {
  uint64_t cycles = 0;      // time-stamp ticks on a core
  uint64_t user100ns = 0;
  uint64_t kernel100ns = 0;
};

struct RenderReportInput {
  const char* stateName = "idle";
  RenderThreadCounters window;  // this window's differences
  bool cpuTimesRead = false;
  ThreadCpuTimes renderCpu;  // this window's differences
  ThreadCpuTimes mainCpu;
  uint32_t lastBackSlot = 0;
  uint64_t lastBackRva = 0;
  double tscHz = 1;
  std::string overlapSegments;  // of split frames and their guards, when the window had any
};

std::string FormatRenderThreadReport(const RenderReportInput& input);

// "same CPU", "hyperthread sibling", "separate cores" or "free".
const char* AffinityKindText(uint8_t kind);

struct InstallLineInput {
  bool renderAllChained = false;
  bool dispatchChained = false;
  uint32_t guarded = 0;
  uint32_t slots = 0;
  double mainSpinMicros = 0;
  double renderSpinMicros = 0;
  uint8_t affinityKind = 0;
  bool overlapCulling = false;
  bool overlapPasses = false;
  bool releaseAtPost = false;
  bool asyncPresent = false;
};

std::string FormatInstallLine(const InstallLineInput& input);

// One GPU-timed frame's four timestamp queries (ns) and the two GPU times read
// on the CPU side when queries 0 and 2 were issued.
struct GpuTimedFrame {
  uint64_t query[4] = {};
  int64_t cpuSideAtRenderAll = 0;
  int64_t cpuSideAtSwap = 0;
};

// Adds a frame whose results arrived; frames with queries out of order add nothing.
void AddGpuTimedFrame(const GpuTimedFrame& frame, RenderThreadCounters& sums);

}  // namespace tamrisk
