/*
 * Turns clock ticks into numbered report windows. Begin sets the starting time and applies the
 * first experiment step; each CloseWindow measures the time since the previous close, writes the
 * reports and then lets the schedule move on. The zone report runs first because its ticks and
 * frames are passed to the later reports in WindowReportArgs. Begin must come before the first
 * CloseWindow, or that window would be measured from tick 0.
 */
#include "profiler/reporter_core.h"

#include "core/log_format.h"
#include "core/other_mods.h"
#include "profiler/clock.h"
#include "profiler/text_append.h"
#include "profiler/window_reports.h"

namespace tamrisk {

// The install results are copied, but the profiler and the writer are held by reference and must
// outlive this object.
ReporterCore::ReporterCore(const Settings& settings, const InstallResults& results, ZoneProfiler& profiler,
                           ReportWriter& out, ReporterHost host)
    : results_(results),
      profiler_(profiler),
      out_(out),
      host_(std::move(host)),
      schedule_(ParseExperimentSteps(settings.experimentSteps), settings.experimentStepWindows),
      zones_(profiler) {}

void ReporterCore::Begin(uint64_t now) {
  start_ = lastWindowEnd_ = now;
  if (results_.newtonProbe)
    if (auto started = ReportingStartedHook()) started();
  // Read before the first step is applied, so it holds the value found at the start, which
  // ApplyStep goes back to.
  updateLogFlag_ = host_.readUpdateLogFlag ? host_.readUpdateLogFlag() : -1;
  if (schedule_.Empty()) return;
  std::string line;
  AppendFormat(line, "Experiment schedule (%u windows each, repeating): %s; update log flag starts at %d",
               static_cast<unsigned>(schedule_.StepWindows()), schedule_.JoinedNames().c_str(), updateLogFlag_);
  out_.Log(kInfo, line);
  ApplyStep(*schedule_.First());
}

void ReporterCore::ApplyStep(const ExperimentStep& step) {
  if (auto newton = NewtonThreadsTarget()) newton(step.t);
  if (auto jobs = JobInlineLimitTarget()) jobs(step.j);
  // A step with a negative u restores the value read in Begin. If that read gave -1, the flag is
  // left alone.
  if (updateLogFlag_ >= 0 && host_.writeUpdateLogFlag)
    host_.writeUpdateLogFlag(static_cast<uint8_t>(step.u >= 0 ? step.u : updateLogFlag_));
}

void ReporterCore::LogOtherModules() {
  const auto list = [this](std::initializer_list<const wchar_t*> names) {
    std::string text;
    for (const wchar_t* name : names) {
      if (!text.empty()) text += ", ";
      // The cast keeps a character intact only if it is ASCII, so names added to these lists must
      // be plain ASCII.
      for (const wchar_t* c = name; *c; ++c) text += static_cast<char>(*c);
      text += host_.isModuleLoaded && host_.isModuleLoaded(name) ? " loaded" : " absent";
    }
    return text;
  };
  out_.Log(kInfo, "Other mods: " + list({kRilmontModule, kMossgateModule}));
  out_.Log(kInfo, "DXGI modules (present path hint): " + list({L"dxgi.dll", L"d3d11.dll", L"d3d12.dll"}));
}

// Decides whether a registered report may run. A slot without a case yields false, so a new report
// stays silent until it is given one here.
bool ReporterCore::FeatureInstalled(int slot) const {
  const InstallResults& r = results_;
  switch (static_cast<WindowReportSlot>(slot)) {
    case WindowReportSlot::kNewtonProbe: return r.newtonProbe;
    case WindowReportSlot::kJobQueueProbe: return r.jobQueueProbe;
    case WindowReportSlot::kScriptProbe: return r.scriptProbe;
    case WindowReportSlot::kSampler: return r.sampler;
    case WindowReportSlot::kCensus: return r.census;
    case WindowReportSlot::kFieldWatch: return r.fieldWatch;
    case WindowReportSlot::kRenderThread: return r.renderThread;
    case WindowReportSlot::kLockStep: return r.lockStep;
    case WindowReportSlot::kRenderJobQueue: return r.renderJobQueue;
    case WindowReportSlot::kQueryWaits: return r.queryWaits;
    case WindowReportSlot::kGpuMonitor: return r.gpuMonitor;
    case WindowReportSlot::kGpuZones: return r.gpuZones;
    case WindowReportSlot::kCoreClock: return r.coreClock;
    case WindowReportSlot::kCharBody: return r.charBodyProbe;
    case WindowReportSlot::kMeshAnimation: return r.meshAnimationProbe;
    case WindowReportSlot::kDxgiPresent: return r.dxgiPresent;
    case WindowReportSlot::kRivaTuner: return true;
    case WindowReportSlot::kSession: return r.session;
  }
  return false;
}

void ReporterCore::CloseWindow(uint64_t now) {
  // A tick count at or before the last close counts as zero time; the plain unsigned subtraction
  // would wrap to a huge duration.
  const double windowSeconds = TicksToMicros(now > lastWindowEnd_ ? now - lastWindowEnd_ : 0) / 1e6;
  const double elapsedSeconds = TicksToMicros(now > start_ ? now - start_ : 0) / 1e6;
  lastWindowEnd_ = now;
  // Counted up before anything is written, so the first window is number 1 and a write problem is
  // logged under the window being written.
  ++window_;
  out_.BeginWindow(window_);
  if (window_ == 1) LogOtherModules();

  WindowReportArgs args;
  args.windowSeconds = windowSeconds;
  args.elapsedSeconds = elapsedSeconds;
  args.stepName = schedule_.CurrentName();
  if (results_.zoneProfiler) {
    ZoneWindowInput input;
    input.window = window_;
    input.elapsedSeconds = elapsedSeconds;
    input.windowSeconds = windowSeconds;
    input.stepName = schedule_.CurrentName();
    input.marker = profiler_.Frames().GetMarker();
    input.sessionTick = results_.session ? profiler_.Frames().GetSessionTick() : -1;
    const ZoneWindowResult result = zones_.RunWindow(input, out_);
    args.ticks = result.ticks;
    args.frames = result.frames;
  }

  for (int slot = 2; slot < kWindowReportSlots; ++slot) {
    // The frame report has no entry to look up: frames_ writes it at this place in the order,
    // under its own install flag.
    if (slot == 6) {
      if (results_.frameTrace) frames_.WriteWindow(profiler_.Frames(), window_, windowSeconds, start_, out_);
      continue;
    }
    const WindowReport report = GetWindowReport(slot);
    if (report && FeatureInstalled(slot)) report(args);
  }

  // Comes after all the reports, so the rows of this window carry the name of the step that was in
  // force while it ran.
  if (const ExperimentStep* next = schedule_.AfterWindow(window_)) ApplyStep(*next);
}

}  // namespace tamrisk
