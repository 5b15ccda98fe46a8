#pragma once
// The engine's own profiler object: when it exists, BeginZone and EndZone
// record into it instead of returning at once.

namespace standin {

void CreateEngineProfiler();

}  // namespace standin
