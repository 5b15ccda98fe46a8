#include "profiler/profiler_api.h"

namespace tamrisk {
namespace {

constinit FrameTrace g_frameTrace;
constinit ZoneProfiler g_zoneProfiler(g_frameTrace);

}  // namespace

ZoneProfiler& TheZoneProfiler() { return g_zoneProfiler; }
FrameTrace& TheFrameTrace() { return g_frameTrace; }

void SetDepthLimit(uint32_t n) { g_zoneProfiler.SetDepthLimit(n); }
void SetEndOfTickHook(EndOfTickHook hook) { g_zoneProfiler.SetEndOfTickHook(hook); }
void SetRenderAllHook(RenderAllHook hook) { g_zoneProfiler.SetRenderAllHook(hook); }
void SetSetupEndHook(SetupEndHook hook) { g_zoneProfiler.SetSetupEndHook(hook); }
void SetZoneObserver(ZoneObserver observer) { g_zoneProfiler.SetZoneObserver(observer); }
void SetCensusTargets(uint8_t* phaseTarget, uint32_t* mainThreadTarget) {
  g_zoneProfiler.SetCensusTargets(phaseTarget, mainThreadTarget);
}
void SetPhase(uint8_t code) { g_zoneProfiler.SetPhase(code); }
uint8_t GetPhase() { return g_zoneProfiler.GetPhase(); }
uint32_t MainThreadId() { return g_zoneProfiler.MainThreadId(); }
int32_t CurrentMainZone() { return g_zoneProfiler.CurrentMainZone(); }
bool InTick() { return g_zoneProfiler.InTick(); }
void SetWatchedThread(uint32_t threadId) { g_zoneProfiler.SetWatchedThread(threadId); }
int32_t WatchedThreadZone() { return g_zoneProfiler.WatchedThreadZone(); }

bool IsFrameTraceActive() { return g_frameTrace.IsActive(); }
void SetFrameTraceActive(bool active) { g_frameTrace.SetActive(active); }
void SetFrameEngineTimingReader(FrameEngineTimingReader reader) { g_frameTrace.SetEngineTimingReader(reader); }
uint32_t GetMarker() { return g_frameTrace.GetMarker(); }
void AllowMarkerKey(bool allowed) { g_frameTrace.AllowMarkerKey(allowed); }
void SetSessionTick(int32_t tick) { g_frameTrace.SetSessionTick(tick); }
int32_t GetSessionTick() { return g_frameTrace.GetSessionTick(); }
uint64_t DroppedFrames() { return g_frameTrace.DroppedFrames(); }

}  // namespace tamrisk
