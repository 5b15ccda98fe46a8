#pragma once
// The engine's logic timer: hands out fixed-step ticks in real time.
#include <cstdint>

#include "standin/engine/engine_objects.h"

namespace standin {

// cEngine::SetUpdatesPerSec: rate, step length and the engine's step.
void SetUpdatesPerSec(Engine& engine, int rate);

// At the start of a tick: the engine takes the timer's step as its own when
// the timer's rate changed (cEngine::SetUpdatesPerSec sets only the timer).
void TakeTimerStep(Engine& engine);

// Another mod that holds the tick rate: each tick it calls the timer's setter
// (RVA 0x555530, through cEngine::SetUpdatesPerSec) with its rate and a divisor
// that keeps the pass limit.
void PinTickRate(Engine& engine, int rate);

// Makes the timer due now.
void ResetTimer(LogicTimer& timer);

// Called once the engine-loop pass has stopped asking for ticks; a pass that
// hit its limit while still due drops the backlog instead of catching up.
void EndUpdateLoop(LogicTimer& timer);

}  // namespace standin
