#include "core/zone_hooks_win.h"

#include "host/engine_state.h"

namespace tamrisk {

bool EndOfTick() {
  EngineTiming timing;
  return ReadEngineTiming(timing) && timing.variableUpdate;
}

}  // namespace tamrisk
