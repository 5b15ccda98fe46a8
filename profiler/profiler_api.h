#pragma once
// The process's one zone profiler and frame trace, and the operations other
// subsystems call on them.
#include <cstdint>

#include "profiler/frame_trace.h"
#include "profiler/zone_profiler.h"

namespace tamrisk {

namespace profiler_detail {
extern FrameTrace frameTrace;
extern ZoneProfiler zoneProfiler;
}  // namespace profiler_detail

// Inline, so that the hooks address the profiler directly.
inline ZoneProfiler& TheZoneProfiler() { return profiler_detail::zoneProfiler; }
inline FrameTrace& TheFrameTrace() { return profiler_detail::frameTrace; }

// Zone profiler.
void SetDepthLimit(uint32_t n);
void SetEndOfTickHook(EndOfTickHook hook);
void SetRenderAllHook(RenderAllHook hook);
void SetSetupEndHook(SetupEndHook hook);
void SetZoneObserver(ZoneObserver observer);
void SetCensusTargets(uint8_t* phaseTarget, uint32_t* mainThreadTarget);
void SetPhase(uint8_t code);
uint8_t GetPhase();
uint32_t MainThreadId();
int32_t CurrentMainZone();
bool InTick();
void SetWatchedThread(uint32_t threadId);
int32_t WatchedThreadZone();

// Frame trace.
bool IsFrameTraceActive();
void SetFrameTraceActive(bool active);
void SetFrameEngineTimingReader(FrameEngineTimingReader reader);
uint32_t GetMarker();
void AllowMarkerKey(bool allowed);
void SetSessionTick(int32_t tick);
int32_t GetSessionTick();
uint64_t DroppedFrames();

}  // namespace tamrisk
