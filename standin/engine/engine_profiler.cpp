/*
 * Counts profiler zones in two places: those now open in an object that CreateEngineProfiler puts
 * into game_profiler_object, and those begun over the run in the run's counters. The object must
 * exist before a named zone begins or ends.
 */
#include "standin/engine/engine_profiler.h"

#include "standin/engine/run_state.h"
#include "standin/image/game_symbols.h"

namespace standin {
namespace {

struct EngineProfiler {
  std::atomic<long long> openZones{0};
};

EngineProfiler& Profiler() { return *static_cast<EngineProfiler*>(game_profiler_object); }

}  // namespace

void CreateEngineProfiler() { game_profiler_object = new EngineProfiler; }

}  // namespace standin

extern "C" void game_ProfilerBeginZone(const char* name, void*, int) {
  // The end function skips a null name too, so openZones stays balanced.
  if (!name) return;
  standin::Profiler().openZones.fetch_add(1, std::memory_order_relaxed);
  standin::CurrentRun().counters.profilerZones.fetch_add(1, std::memory_order_relaxed);
}

extern "C" void game_ProfilerEndZone(const char* name, void*, int) {
  if (!name) return;
  standin::Profiler().openZones.fetch_sub(1, std::memory_order_relaxed);
}
