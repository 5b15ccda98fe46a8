#include "core/zone_hooks_win.h"

#include "host/engine_state.h"
#include "render/render_thread.h"
#include "session/session.h"

namespace tamrisk {

bool EndOfTick() {
  OnSessionTick();
  NoteTickForRenderThread();
  EngineTiming timing;
  return ReadEngineTiming(timing) && timing.variableUpdate;
}

}  // namespace tamrisk
