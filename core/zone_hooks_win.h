#pragma once
// The bodies of the hooks the install rows set in the zone profiler.

namespace tamrisk {

// Runs at the end of every tick on the main thread: the per-tick steps of the
// features that have one, then whether the engine updates variably after the tick.
bool EndOfTick();

// Called with true when a RenderAll zone begins on the main thread and with
// false when it ends: frame capture's step, then the field watch's, at the
// begin; the field watch's at the end.
void OnRenderAllZone(bool begin);

}  // namespace tamrisk
