#pragma once
// The per-feature window reports the reporter calls after its own, in a fixed
// order. Each feature registers its report when it installs; the reporter calls
// a registered report only while the feature's install result is true
// (RivaTuner statistics in every window).
#include <cstdint>
#include <string_view>

namespace tamrisk {

struct WindowReportArgs {
  double windowSeconds = 0;
  double elapsedSeconds = 0;
  uint64_t ticks = 0;   // 0 when the zone profiler is off
  uint64_t frames = 0;  // 0 when the zone profiler is off
  std::string_view stepName = "base";  // the experiment step of the window
};

using WindowReport = void (*)(const WindowReportArgs& args);

// Call order after the zone report (1) and with the frame trace's own (6).
enum class WindowReportSlot : int {
  kNewtonProbe = 2,
  kJobQueueProbe = 3,
  kScriptProbe = 4,
  kSampler = 5,
  kCensus = 7,
  kFieldWatch = 8,
  kRenderThread = 9,
  kLockStep = 10,
  kRenderJobQueue = 11,
  kQueryWaits = 12,
  kGpuMonitor = 13,
  kGpuZones = 14,
  kCoreClock = 15,
  kCharBody = 16,
  kMeshAnimation = 17,
  kDxgiPresent = 18,
  kRivaTuner = 19,
  kSession = 20,
};
constexpr int kWindowReportSlots = 21;

void SetWindowReport(WindowReportSlot slot, WindowReport report);
WindowReport GetWindowReport(int slot);

// Experiment steps: where a step's Newton thread count and job inline limit go.
using ExperimentTarget = void (*)(int32_t value);
void SetExperimentTargets(ExperimentTarget newtonThreads, ExperimentTarget jobInlineLimit);
ExperimentTarget NewtonThreadsTarget();
ExperimentTarget JobInlineLimitTarget();

// Told once when reporting starts (the Newton probe).
void SetReportingStartedHook(void (*hook)());
void (*ReportingStartedHook())();

}  // namespace tamrisk
