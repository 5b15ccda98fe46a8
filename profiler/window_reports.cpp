/*
 * Publishes function pointers between features and the reporter: a setter stores with release and
 * the matching getter loads with acquire, so a reader that sees a pointer also sees what the
 * setting thread wrote before it. A pointer that was not set reads as null.
 */
#include "profiler/window_reports.h"

#include <atomic>

namespace tamrisk {
namespace {

std::atomic<WindowReport> g_reports[kWindowReportSlots];
std::atomic<ExperimentTarget> g_newtonThreads{nullptr};
std::atomic<ExperimentTarget> g_jobInlineLimit{nullptr};
std::atomic<void (*)()> g_reportingStarted{nullptr};

}  // namespace

void SetWindowReport(WindowReportSlot slot, WindowReport report) {
  const int index = static_cast<int>(slot);
  // A slot outside 0 to 20 is ignored. Storing null clears a slot, and a second store replaces the
  // first report.
  if (index >= 0 && index < kWindowReportSlots) g_reports[index].store(report, std::memory_order_release);
}

WindowReport GetWindowReport(int slot) {
  return slot >= 0 && slot < kWindowReportSlots ? g_reports[slot].load(std::memory_order_acquire) : nullptr;
}

void SetExperimentTargets(ExperimentTarget newtonThreads, ExperimentTarget jobInlineLimit) {
  g_newtonThreads.store(newtonThreads, std::memory_order_release);
  g_jobInlineLimit.store(jobInlineLimit, std::memory_order_release);
}
ExperimentTarget NewtonThreadsTarget() { return g_newtonThreads.load(std::memory_order_acquire); }
ExperimentTarget JobInlineLimitTarget() { return g_jobInlineLimit.load(std::memory_order_acquire); }

void SetReportingStartedHook(void (*hook)()) { g_reportingStarted.store(hook, std::memory_order_release); }
void (*ReportingStartedHook())() { return g_reportingStarted.load(std::memory_order_acquire); }

}  // namespace tamrisk
