#pragma once
// cEngine::Run: passes of the engine loop until the engine's quit flag is set.
#include "standin/engine/engine_objects.h"

namespace standin {

// Runs on the calling thread (the process's first thread) until the run's
// time or frame count is reached or something sets engine.quit (no pass at
// all for a run of zero seconds).
void RunEngine(Engine& engine);

}  // namespace standin
