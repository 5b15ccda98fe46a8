#include "core/feature_rows_win.h"

#include "core/feature_configs.h"
#include "core/log.h"
#include "core/zone_hooks_win.h"
#include "host/engine_state.h"
#include "pacing/lock_step.h"
#include "present/dxgi_present.h"
#include "probes/census.h"
#include "probes/character_body_install.h"
#include "probes/field_watch.h"
#include "probes/gpu_monitor_install.h"
#include "probes/gpu_zones.h"
#include "probes/job_probe.h"
#include "probes/newton_probe.h"
#include "probes/script_probe.h"
#include "profiler/frame_trace_install.h"
#include "profiler/profiler_api.h"
#include "profiler/window_reports.h"
#include "profiler/zone_profiler_install.h"
#include "render/core_clock.h"
#include "render/render_job_queue_win.h"
#include "render/mesh_animation_win.h"
#include "render/render_thread.h"
#include "session/frame_capture.h"
#include "session/session.h"

namespace tamrisk {
namespace {

// A failure costs only a warning in the table, but it has effects further down: the zone profiler
// then goes without its end-of-tick hook, and the session's dependency is not met.
bool InstallEngineStateRow(FeatureContext& c) { return InstallEngineState(c.image, c.reason); }

bool InstallZoneProfilerRow(FeatureContext& c) {
  if (!InstallZoneProfiler(c.image, c.reason)) return false;
  SetDepthLimit(static_cast<uint32_t>(c.settings.zoneDepth));
  // Set only when the engine state row succeeded, so that row must come first. The field watch row
  // sets the same hook without this test.
  if (c.state.engineState) SetEndOfTickHook(EndOfTick);
  return true;
}

bool InstallFrameTraceRow(FeatureContext& c) { return InstallFrameTrace(c.image, c.reason); }

// The success line counts the listed ticks, so the row writes it itself.
bool InstallCaptureRow(FeatureContext& c) {
  // Kept in a variable because the success line is made from the same configuration that was
  // installed.
  const CaptureConfig config = CaptureConfigFrom(c.settings, c.basePath);
  if (!InstallCapture(config, c.reason)) return false;
  LogLine(kInfo, CaptureInstalledLine(config));
  // The field watch row sets this same function, so capture and field watch each work when the
  // other is off.
  SetRenderAllHook(OnRenderAllZone);
  SetCaptureBeforeSwap(CaptureBeforeSwap);
  return true;
}

// The line carries the hook count, and the reason only when there is none.
bool InstallNewtonProbeRow(FeatureContext& c) {
  const Settings& s = c.settings;
  const NewtonOverrides overrides{.threads = s.newtonThreads,
                                  .solverModel = s.newtonSolverModel,
                                  .frictionModel = s.newtonFrictionModel,
                                  .platform = s.newtonPlatform};
  // The result is a number of hooks, not a yes or no, and one hook is enough for success. With
  // none, the line reads "0 hooks" followed by the reason, at error level.
  const int hooks = InstallNewtonProbe(c.image.base, overrides, c.reason);
  std::wstring line = L"Newton probe: " + std::to_wstring(hooks) + L" hooks";
  if (hooks < 1) line += L" (" + c.reason + L")";
  LogLine(hooks >= 1 ? kInfo : kError, line);
  if (hooks < 1) return false;
  // The call takes both experiment targets at once. This row supplies the thread setter itself and
  // asks the job probe for the other one, and the job queue row does the reverse. Each call must
  // pass both, or the later row would replace the earlier one's target.
  SetExperimentTargets(SetStepThreads, JobInlineLimitTarget());
  SetReportingStartedHook(RequestBodyCensus);
  return true;
}

bool InstallJobProbeRow(FeatureContext& c) {
  if (!InstallJobProbe(c.image.base, c.reason)) return false;
  // This row comes after the Newton probe in the table, so it passes that probe's target along
  // with its own inline limit.
  SetExperimentTargets(NewtonThreadsTarget(), SetInlineLimit);
  return true;
}

bool InstallScriptProbeRow(FeatureContext& c) { return InstallScriptProbe(c.image.base, c.reason); }

// The line names the classes, so the row writes it itself. The census, next,
// takes the classes; the zone profiler's hooks reach the watch's steps.
bool InstallFieldWatchRow(FeatureContext& c) {
  if (!InstallFieldWatch(c.image, FieldWatchConfigFrom(c.settings, c.basePath), c.reason)) return false;
  LogLine(kInfo, FieldWatchInstalledLine());
  // Needed here as well, because the zone profiler row skips this hook when the engine state is
  // unavailable, and the field watch does not depend on the engine state.
  SetEndOfTickHook(EndOfTick);
  SetRenderAllHook(OnRenderAllZone);
  // The lag's stage-setup part works only on top of the lag, so both settings must be on.
  if (c.settings.fieldWatchLag && c.settings.fieldWatchLagStageSetup) SetSetupEndHook(OnSetupEnd);
  return true;
}

// The line carries the census's counts, so the row writes it itself.
bool InstallCensusRow(FeatureContext& c) {
  CensusConfig config = CensusConfigFrom(c.settings, c.basePath);
  // Tests the watch's result and not its setting. If the watch failed or its dependency was not
  // met, the census still installs, just without watched classes. This is why the field watch row
  // must stand before this one.
  if (c.state.fieldWatch) {
    config.watchClasses = FieldWatchClasses();
    config.watch = OnWatchedCall;
  }
  if (!InstallCensus(c.image, config, c.reason)) return false;
  // Comes after the install, so a census that failed does not add a second, misleading line. A
  // profiler that failed to install gives the same warning as one that is switched off.
  if (!c.state.zoneProfiler)
    LogLine(kWarn, L"Census without the zone profiler: every call counts as phase 'outside'");
  LogLine(kInfo, CensusInstalledLine());
  // Handed over only once the census is installed; a failed install returns above and leaves these
  // targets unset.
  SetCensusTargets(CensusPhaseTarget(), CensusMainThreadTarget());
  return true;
}

// The warnings describe combinations of settings that work poorly together, but none of them stops
// the install. They look at settings alone, so they appear even if the other feature failed to
// install, and they come before the outcome of this one is known.
bool InstallRenderThreadRow(FeatureContext& c) {
  const Settings& s = c.settings;
  if (s.censusEnabled)
    LogLine(kWarn, L"Render thread with the census: the census counts render-thread calls as other-thread calls");
  if (s.skipPresent)
    LogLine(kWarn, L"Render thread: SkipPresent (diagnostic): frames drawn on the render thread are not presented, "
                   L"the window stops updating during play");
  if (s.overlapCulling && !s.renderJobs)
    LogLine(kWarn, L"Render thread: culling overlaps the tick but [RenderThread] Jobs is off: both threads wait on the "
                   L"same job queue");
  return InstallRenderThread(c.image, RenderThreadConfigFrom(s), c.reason);
}

bool InstallRenderJobQueueRow(FeatureContext& c) {
  return InstallRenderJobQueue(c.image, c.settings.renderJobWorkers, c.reason);
}

// The success line is the install's own.
bool InstallQueryWaitsRow(FeatureContext& c) { return InstallQueryWaits(c.image, c.reason); }

// The success line depends on the mode, so the row writes it itself.
bool InstallSessionRow(FeatureContext& c) {
  const SessionConfig config = SessionConfigFrom(c.settings, c.basePath);
  if (!InstallSession(c.image, config, c.reason)) return false;
  LogLine(kInfo, SessionInstalledLine(config));
  // The marker key thread serves recording alone. It starts last, so a session that failed to
  // install leaves no thread behind.
  if (config.mode == kSessionRecord) StartMarkerKeyThread();
  return true;
}

// Has no way to fail, so the context goes unused and the table row carries no failure line.
bool EnableCoreClockRow(FeatureContext&) {
  EnableCoreClock();
  return true;
}

// The install call takes no reason to fill in, so the row has no failure line and the outcome
// shows in the gpuZones flag.
bool InstallGpuZonesRow(FeatureContext&) { return InstallGpuZones(); }

// The success line names the GPU, so the row writes it itself.
bool InstallGpuMonitorRow(FeatureContext& c) {
  // Filled in by the install call, so it can be used only after success.
  std::wstring description;
  if (!InstallGpuMonitor(description, c.reason)) return false;
  LogLine(kInfo, L"GPU monitor: NVML every 100 ms on " + description);
  return true;
}

bool InstallLockStepRow(FeatureContext& c) {
  // The row's condition has already excluded "off", which LockStepModeOf would otherwise turn into
  // unpaced.
  return InstallLockStep(c.image, LockStepModeOf(c.settings.lockStepMode), c.settings.maxStepMs, c.reason);
}

// The reporter reads the probe's result, which needs the probe's setting too.
bool InstallCharBodyRow(FeatureContext& c) {
  const Settings& s = c.settings;
  // One hook serves two features, the probe and the ground grace rate. With charBody off and a
  // rate of 10, the hook is installed and the row succeeds, yet charBodyProbe stays false. The
  // flag is therefore written here, and the table row says kNoResult.
  const bool installed = InstallCharacterBody(c.image, s.charBody, s.groundGraceRate, c.basePath, c.reason);
  c.state.charBodyProbe = installed && s.charBody;
  return installed;
}

bool InstallAnimationProbeRow(FeatureContext& c) { return mesh::InstallAnimationProbe(c.image, c.reason); }

bool InstallDxgiPresentRow(FeatureContext& c) {
  // Any value other than "nvdx" passes true, so an unknown word behaves like the default route.
  return InstallDxgiPresent(c.settings.presentInterop != L"nvdx", c.reason);
}

bool ZonesOn(const Settings& s, const InstallState&) { return s.zones; }
bool FrameTraceOn(const Settings& s, const InstallState&) { return s.frameTrace; }
bool CaptureOn(const Settings& s, const InstallState&) { return CaptureWanted(s); }
bool NewtonProbeOn(const Settings& s, const InstallState&) { return s.newton; }
bool JobProbeOn(const Settings& s, const InstallState&) { return s.jobs; }
bool ScriptProbeOn(const Settings& s, const InstallState&) { return s.scripts; }
bool FieldWatchOn(const Settings& s, const InstallState&) { return s.censusEnabled && s.fieldWatchEnabled; }
bool CensusOn(const Settings& s, const InstallState&) { return s.censusEnabled; }
bool SessionOn(const Settings& s, const InstallState&) { return s.sessionMode != L"off"; }
bool RenderThreadOn(const Settings& s, const InstallState&) { return s.renderThreadEnabled; }
bool RenderJobQueueOn(const Settings& s, const InstallState& state) { return state.renderThread && s.renderJobs; }
bool LockStepOn(const Settings& s, const InstallState&) { return s.lockStepMode != L"off"; }
bool QueryWaitsOn(const Settings& s, const InstallState&) { return s.queryWaits; }
bool DxgiPresentOn(const Settings& s, const InstallState&) { return s.presentMode == L"dxgi"; }
bool CharBodyOn(const Settings& s, const InstallState&) { return s.charBody || s.groundGraceRate > 0; }
bool AnimationProbeOn(const Settings& s, const InstallState&) { return s.animation; }
bool CoreClockOn(const Settings& s, const InstallState&) { return s.coreClock; }
bool GpuZonesOn(const Settings& s, const InstallState&) { return s.gpuZones; }
bool GpuMonitorOn(const Settings& s, const InstallState&) { return s.gpuMonitor; }

bool ZoneProfilerInstalled(const Settings&, const InstallState& state) { return state.zoneProfiler; }
bool NoJobProbe(const Settings&, const InstallState& state) { return !state.jobQueueProbe; }
bool FrameTraceInstalled(const Settings&, const InstallState& state) { return state.frameTrace; }
bool ZonesAndVirtualCalls(const Settings& s, const InstallState& state) {
  return state.zoneProfiler && s.censusVirtualCalls;
}
bool ZonesAndEngineState(const Settings&, const InstallState& state) { return state.zoneProfiler && state.engineState; }
// The render thread's setting, not its result: GPU zones wait for its frames.
bool ZonesAndRenderThreadOn(const Settings& s, const InstallState& state) {
  return state.zoneProfiler && s.renderThreadEnabled;
}

constexpr FeatureRow kFeatureRows[] = {
    {.name = "engine state",
     .condition = kAlways,
     .dependency = kNoDependency,
     .install = InstallEngineStateRow,
     .success = kNoLine,
     .failure = {L"Engine state unavailable: ", kWarn},
     .result = &InstallState::engineState},
    {.name = "zone profiler",
     .condition = ZonesOn,
     .dependency = kNoDependency,
     .install = InstallZoneProfilerRow,
     .success = kNoLine,
     .failure = {L"Zone profiler disabled: ", kError},
     .result = &InstallState::zoneProfiler},
    {.name = "frame trace",
     .condition = FrameTraceOn,
     .dependency = {ZoneProfilerInstalled, {L"Frame trace needs the zone profiler; not started", kWarn}},
     .install = InstallFrameTraceRow,
     .success = {L"Frame trace installed (marker key F9)", kInfo},
     .failure = {L"Frame trace disabled: ", kError},
     .result = &InstallState::frameTrace},
    {.name = "frame capture",
     .condition = CaptureOn,
     .dependency = {FrameTraceInstalled, {L"Capture needs the frame trace; no captures", kError}},
     .install = InstallCaptureRow,
     .success = kNoLine,
     .failure = {L"Capture disabled: ", kError},
     .result = kNoResult},
    {.name = "Newton probe",
     .condition = NewtonProbeOn,
     .dependency = kNoDependency,
     .install = InstallNewtonProbeRow,
     .success = kNoLine,
     .failure = kNoLine,
     .result = &InstallState::newtonProbe},
    {.name = "job queue probe",
     .condition = JobProbeOn,
     .dependency = kNoDependency,
     .install = InstallJobProbeRow,
     .success = {L"Job queue probe installed", kInfo},
     .failure = {L"Job queue probe disabled: ", kError},
     .result = &InstallState::jobQueueProbe},
    {.name = "script probe",
     .condition = ScriptProbeOn,
     .dependency = kNoDependency,
     .install = InstallScriptProbeRow,
     .success = {L"Script probe installed", kInfo},
     .failure = {L"Script probe disabled: ", kError},
     .result = &InstallState::scriptProbe},
    {.name = "field watch",
     .condition = FieldWatchOn,
     .dependency = {ZonesAndVirtualCalls,
                    {L"Field watch needs the zone profiler and the census's virtual calls", kError}},
     .install = InstallFieldWatchRow,
     .success = kNoLine,
     .failure = {L"Field watch disabled: ", kError},
     .result = &InstallState::fieldWatch},
    {.name = "census",
     .condition = CensusOn,
     .dependency = kNoDependency,
     .install = InstallCensusRow,
     .success = kNoLine,
     .failure = {L"Census disabled: ", kError},
     .result = &InstallState::census},
    {.name = "session",
     .condition = SessionOn,
     .dependency = {ZonesAndEngineState, {L"Session needs the zone profiler and the engine state", kError}},
     .install = InstallSessionRow,
     .success = kNoLine,
     .failure = {L"Session disabled: ", kError},
     .result = &InstallState::session},
    {.name = "render thread",
     .condition = RenderThreadOn,
     .dependency = kNoDependency,
     .install = InstallRenderThreadRow,
     .success = {L"Render thread installed: the GL context and the render calls move to it once play needs no "
                 L"main-thread GL (serial handoff, split plan phase 2)",
                 kInfo},
     .failure = {L"Render thread disabled: ", kError},
     .result = &InstallState::renderThread},
    {.name = "render job queue",
     .condition = RenderJobQueueOn,
     .dependency = {NoJobProbe, {L"Render thread job queue disabled: the jobs probe hooks Kick and Wait too", kError}},
     .install = InstallRenderJobQueueRow,
     .success = {L"Render thread job queue installed: the render thread's jobs go to a queue of its own (split plan "
                 L"phase 3)",
                 kInfo},
     .failure = {L"Render thread job queue disabled: ", kError},
     .result = &InstallState::renderJobQueue},
    {.name = "lock-step",
     .condition = LockStepOn,
     .dependency = kNoDependency,
     .install = InstallLockStepRow,
     .success = kNoLine,
     .failure = {L"Lock-step disabled: ", kError},
     .result = &InstallState::lockStep},
    {.name = "character body",
     .condition = CharBodyOn,
     .dependency = kNoDependency,
     .install = InstallCharBodyRow,
     .success = kNoLine,
     .failure = {L"Character body hook not installed: ", kError},
     .result = kNoResult},
    {.name = "mesh animation",
     .condition = AnimationProbeOn,
     .dependency = kNoDependency,
     .install = InstallAnimationProbeRow,
     .success = kNoLine,
     .failure = {L"Mesh animation probe not installed: ", kError},
     .result = &InstallState::meshAnimationProbe},
    {.name = "query waits",
     .condition = QueryWaitsOn,
     .dependency = kNoDependency,
     .install = InstallQueryWaitsRow,
     .success = kNoLine,
     .failure = {L"Query waits not timed: ", kError},
     .result = &InstallState::queryWaits},
    {.name = "DXGI present",
     .condition = DxgiPresentOn,
     .dependency = kNoDependency,
     .install = InstallDxgiPresentRow,
     .success = {L"Present: through a DXGI flip-model swapchain of the plugin's own, set up at the first frame", kInfo},
     .failure = {L"Present: DXGI swapchain not hooked: ", kError},
     .result = &InstallState::dxgiPresent},
    {.name = "GPU zones",
     .condition = GpuZonesOn,
     .dependency = {ZonesAndRenderThreadOn,
                    {L"GPU zones need the zone profiler and the render thread; not started", kWarn}},
     .install = InstallGpuZonesRow,
     .success = {L"GPU zones: timestamps at the render thread's zones, one frame in 8", kInfo},
     .failure = kNoLine,
     .result = &InstallState::gpuZones},
    {.name = "core clock",
     .condition = CoreClockOn,
     .dependency = kNoDependency,
     .install = EnableCoreClockRow,
     .success = {L"Core clock: sampled on the render thread and the main thread, one frame in 8", kInfo},
     .failure = kNoLine,
     .result = &InstallState::coreClock},
    {.name = "GPU monitor",
     .condition = GpuMonitorOn,
     .dependency = kNoDependency,
     .install = InstallGpuMonitorRow,
     .success = kNoLine,
     .failure = {L"GPU monitor not started: ", kError},
     .result = &InstallState::gpuMonitor},
};

void WriteLine(int level, std::wstring_view line) { LogLine(level, line); }

}  // namespace

void InstallFeatures(const Settings& settings, const HostImage& image, const std::wstring& basePath, std::wstring& reason,
                     InstallState& state) {
  // All install functions receive this one context by reference, so a flag or reason written by
  // one row is visible to the rows after it.
  FeatureContext context{settings, image, basePath, reason, state};
  InstallFeatureRows(kFeatureRows, context, WriteLine);
}

}  // namespace tamrisk
