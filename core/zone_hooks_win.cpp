#include "core/zone_hooks_win.h"

#include "host/engine_state.h"
#include "probes/field_watch.h"
#include "render/render_thread.h"
#include "session/frame_capture.h"
#include "session/session.h"

namespace tamrisk {

bool EndOfTick() {
  OnSessionTick();
  NoteTickForRenderThread();
  OnTickEnd();
  EngineTiming timing;
  return ReadEngineTiming(timing) && timing.variableUpdate;
}

void OnRenderAllZone(bool begin) {
  // Capture first: its frame step and seed must be in place before anything draws.
  if (begin) {
    BeginFrameCapture();
    OnRenderBegin();
  } else {
    OnRenderEnd();
  }
}

}  // namespace tamrisk
