/*
 * Spins on the clock for a requested number of microseconds, alone or inside a named zone.
 */
#include "standin/engine/synthetic_work.h"

#include "standin/engine/run_state.h"
#include "standin/engine/zone_truth.h"

namespace standin {

void DoSyntheticWork(int micros) {
  if (micros <= 0) return;
  const std::int64_t until = NowMicros() + micros;
  // Volatile keeps the compiler from dropping the arithmetic.
  volatile unsigned sink = 0;
  while (NowMicros() < until) {
    for (int i = 0; i < 64; ++i) sink = sink * 1664525u + 1013904223u;
  }
}

void LeafZone(const char* name) {
  TruthZone scope(name);
  DoSyntheticWork(CurrentRun().options.workMicros);
}

}  // namespace standin
