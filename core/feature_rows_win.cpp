#include "core/feature_rows_win.h"

#include "core/feature_configs.h"
#include "core/log.h"
#include "core/zone_hooks_win.h"
#include "host/engine_state.h"
#include "pacing/lock_step.h"
#include "profiler/frame_trace_install.h"
#include "profiler/profiler_api.h"
#include "profiler/zone_profiler_install.h"

namespace tamrisk {
namespace {

bool InstallEngineStateRow(FeatureContext& c) { return InstallEngineState(c.image, c.reason); }

bool InstallZoneProfilerRow(FeatureContext& c) {
  if (!InstallZoneProfiler(c.image, c.reason)) return false;
  SetDepthLimit(static_cast<uint32_t>(c.settings.zoneDepth));
  if (c.state.engineState) SetEndOfTickHook(EndOfTick);
  return true;
}

bool InstallFrameTraceRow(FeatureContext& c) { return InstallFrameTrace(c.image, c.reason); }

bool InstallLockStepRow(FeatureContext& c) {
  return InstallLockStep(c.image, LockStepModeCode(c.settings.lockStepMode), c.settings.maxStepMs, c.reason);
}

bool ZonesOn(const Settings& s, const InstallState&) { return s.zones; }
bool FrameTraceOn(const Settings& s, const InstallState&) { return s.frameTrace; }
bool LockStepOn(const Settings& s, const InstallState&) { return s.lockStepMode != L"off"; }

bool ZoneProfilerInstalled(const Settings&, const InstallState& state) { return state.zoneProfiler; }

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
    {.name = "lock-step",
     .condition = LockStepOn,
     .dependency = kNoDependency,
     .install = InstallLockStepRow,
     .success = kNoLine,
     .failure = {L"Lock-step disabled: ", kError},
     .result = &InstallState::lockStep},
};

void WriteLine(int level, std::wstring_view line) { LogLine(level, line); }

}  // namespace

void InstallFeatures(const Settings& settings, const HostImage& image, std::wstring& reason, InstallState& state) {
  FeatureContext context{settings, image, reason, state};
  InstallFeatureRows(kFeatureRows, context, WriteLine);
}

}  // namespace tamrisk
