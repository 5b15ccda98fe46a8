#pragma once
// What the reporter thread does at its start and at each window's close, apart
// from waiting: window timing, the zone and frame reports, the feature reports
// in their fixed order and the experiment schedule.
#include <cstdint>
#include <functional>

#include "core/install_results.h"
#include "core/settings.h"
#include "profiler/experiment_schedule.h"
#include "profiler/frame_report.h"
#include "profiler/report_writer.h"
#include "profiler/zone_report.h"

namespace tamrisk {

// The process around the reporter (Windows on the real side, fakes in tests).
struct ReporterHost {
  std::function<int()> readUpdateLogFlag;                // the engine's update-log byte, -1 when unreadable
  std::function<void(uint8_t)> writeUpdateLogFlag;       // writes that byte
  std::function<bool(const wchar_t*)> isModuleLoaded;    // a module of that name is in the process
};

class ReporterCore {
 public:
  ReporterCore(const Settings& settings, const InstallResults& results, ZoneProfiler& profiler, ReportWriter& out,
               ReporterHost host);

  // At the reporter thread's start.
  void Begin(uint64_t now);
  // Closes the window ending at `now`.
  void CloseWindow(uint64_t now);

  uint64_t Window() const { return window_; }
  const std::string& StepName() const { return schedule_.CurrentName(); }
  const ZoneReporter& Zones() const { return zones_; }

 private:
  void ApplyStep(const ExperimentStep& step);
  void LogOtherModules();
  bool FeatureInstalled(int slot) const;

  InstallResults results_;
  ZoneProfiler& profiler_;
  ReportWriter& out_;
  ReporterHost host_;
  ExperimentSchedule schedule_;
  ZoneReporter zones_;
  FrameReporter frames_;
  uint64_t window_ = 0;
  uint64_t start_ = 0;
  uint64_t lastWindowEnd_ = 0;
  int updateLogFlag_ = -1;
};

}  // namespace tamrisk
