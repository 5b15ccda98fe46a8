/*
 * Keeps the one record of the run and tells callers their thread and the time.
 */
#include "standin/engine/run_state.h"

#include <windows.h>

namespace standin {

RunState& CurrentRun() {
  static RunState state;
  return state;
}

bool OnMainThread() { return GetCurrentThreadId() == CurrentRun().mainThreadId; }

std::int64_t NowMicros() {
  static const std::int64_t frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  // Floating point keeps the product from overflowing 64 bits, which at 10 MHz would happen in
  // under eleven days.
  return static_cast<std::int64_t>(static_cast<long double>(now.QuadPart) * 1000000.0L / frequency);
}

}  // namespace standin
