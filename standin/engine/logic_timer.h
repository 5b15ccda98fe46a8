#pragma once
// The engine's logic timer: hands out fixed-step ticks in real time.
#include <cstdint>

#include "standin/engine/engine_objects.h"

namespace standin {

// cEngine::SetUpdatesPerSec: rate, step length and the engine's step.
void SetUpdatesPerSec(Engine& engine, int rate);

// Makes the timer due now.
void ResetTimer(LogicTimer& timer);

// Called once the engine-loop pass has stopped asking for ticks; a pass that
// hit its limit while still due drops the backlog instead of catching up.
void EndUpdateLoop(LogicTimer& timer);

}  // namespace standin
