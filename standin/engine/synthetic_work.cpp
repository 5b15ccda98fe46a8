#include "standin/engine/synthetic_work.h"

#include "standin/engine/run_state.h"

namespace standin {

void DoSyntheticWork(int micros) {
  if (micros <= 0) return;
  const std::int64_t until = NowMicros() + micros;
  volatile unsigned sink = 0;
  while (NowMicros() < until) {
    for (int i = 0; i < 64; ++i) sink = sink * 1664525u + 1013904223u;
  }
}

}  // namespace standin
