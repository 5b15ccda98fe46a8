/*
 * Defines the process's single frame trace and zone profiler together with their large storage,
 * and forwards the free functions to them. The trace is built over the ring, and the profiler over
 * the trace and the zone storage. All of these are constant-initialised, so they exist before any
 * dynamic initialiser runs.
 */
#include "profiler/profiler_api.h"

namespace tamrisk {
namespace {

// The big tables are all zero at start and sit apart from the small objects
// with non-zero initial values: they take no room in the image (.bss).
constinit FrameRing g_frameRing;
constinit ZoneProfilerStorage g_zoneStorage;

}  // namespace

namespace profiler_detail {
// Uses the constructor that takes a ring; the default one allocates its own on the heap and could
// not be constinit.
constinit FrameTrace frameTrace(g_frameRing);
constinit ZoneProfiler zoneProfiler(frameTrace, g_zoneStorage);
}  // namespace profiler_detail

namespace {
// The same object that TheFrameTrace() returns, so both routes share one state.
FrameTrace& g_frameTrace = profiler_detail::frameTrace;
ZoneProfiler& g_zoneProfiler = profiler_detail::zoneProfiler;
}  // namespace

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
// Turning this off stops F9 presses only; SetMarker still changes the marker.
void AllowMarkerKey(bool allowed) { g_frameTrace.AllowMarkerKey(allowed); }
// Copied into each record as it is committed, so a tick set here marks every later frame until it
// is replaced.
void SetSessionTick(int32_t tick) { g_frameTrace.SetSessionTick(tick); }
int32_t GetSessionTick() { return g_frameTrace.GetSessionTick(); }
uint64_t DroppedFrames() { return g_frameTrace.DroppedFrames(); }

}  // namespace tamrisk
