#include "render/query_waits.h"

#include "profiler/text_append.h"

namespace tamrisk {

QueryWaitTotals ReadTotals(const QueryWaitCounters& c) {
  // The waits first: a poll finishing meanwhile then shows in the fetches, not only in its wait.
  QueryWaitTotals t;
  t.waitTicks = c.waitTicks.load(std::memory_order_relaxed);
  t.waited = c.waited.load(std::memory_order_relaxed);
  t.notReady = c.notReady.load(std::memory_order_relaxed);
  t.fetches = c.fetches.load(std::memory_order_relaxed);
  t.longestTicks = c.longestTicks.load(std::memory_order_relaxed);
  return t;
}

std::string QueryWaitsLine(const QueryWaitTotals& window, uint64_t longestTicks, uint64_t frames, double ticksPerMs) {
  const double waitMs = static_cast<double>(window.waitTicks) / ticksPerMs;
  const double perFrameUs = frames > 0 ? waitMs * 1000.0 / static_cast<double>(frames) : 0.0;
  std::string line;
  AppendFormat(line,
               "  occlusion queries: %llu fetches, %llu not ready, %llu waited for, %.2f ms waiting "
               "(%.1f us per frame, longest %.2f ms)",
               static_cast<unsigned long long>(window.fetches), static_cast<unsigned long long>(window.notReady),
               static_cast<unsigned long long>(window.waited), waitMs, perFrameUs,
               static_cast<double>(longestTicks) / ticksPerMs);
  return line;
}

}  // namespace tamrisk
