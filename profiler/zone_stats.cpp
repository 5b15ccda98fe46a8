/*
 * Copies a node's live counters field by field with relaxed accesses, so a snapshot taken while
 * zones end can hold a call in one field and not yet in another.
 */
#include "profiler/zone_stats.h"

namespace tamrisk {

ZoneStatsSnapshot ReadZoneStats(ZoneStats& stats, bool resetMaximum) {
  ZoneStatsSnapshot copy;
  copy.calls = stats.calls.load(std::memory_order_relaxed);
  copy.inclusive = stats.inclusive.load(std::memory_order_relaxed);
  copy.exclusive = stats.exclusive.load(std::memory_order_relaxed);
  // Only the maximum can restart; the other fields keep accumulating.
  copy.maximum = resetMaximum ? stats.maximum.exchange(0, std::memory_order_relaxed)
                              : stats.maximum.load(std::memory_order_relaxed);
  for (int b = 0; b < kHistogramBuckets; ++b) copy.histogram[b] = stats.histogram[b].load(std::memory_order_relaxed);
  return copy;
}

}  // namespace tamrisk
