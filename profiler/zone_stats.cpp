#include "profiler/zone_stats.h"

#include <bit>

namespace tamrisk {
namespace {

void AddSingleWriter(std::atomic<uint64_t>& value, uint64_t amount) {
  value.store(value.load(std::memory_order_relaxed) + amount, std::memory_order_relaxed);
}

}  // namespace

int ZoneBucket(uint64_t inclusiveTicks, uint64_t microsPerTick32) {
  if (inclusiveTicks >= (1ull << 40)) return 15;
  const uint64_t micros = (inclusiveTicks * microsPerTick32) >> 32;
  if (micros == 0) return 0;
  const int bucket = std::bit_width(micros);  // floor(log2) + 1
  return bucket < 15 ? bucket : 15;
}

void RecordMainStats(ZoneStats& stats, uint64_t inclusive, uint64_t exclusive, int bucket) {
  AddSingleWriter(stats.calls, 1);
  AddSingleWriter(stats.inclusive, inclusive);
  AddSingleWriter(stats.exclusive, exclusive);
  AddSingleWriter(stats.histogram[bucket], 1);
  if (inclusive > stats.maximum.load(std::memory_order_relaxed))
    stats.maximum.store(inclusive, std::memory_order_relaxed);
}

void RecordOtherStats(ZoneStats& stats, uint64_t inclusive, uint64_t exclusive, int bucket) {
  stats.calls.fetch_add(1, std::memory_order_relaxed);
  stats.inclusive.fetch_add(inclusive, std::memory_order_relaxed);
  stats.exclusive.fetch_add(exclusive, std::memory_order_relaxed);
  stats.histogram[bucket].fetch_add(1, std::memory_order_relaxed);
  uint64_t seen = stats.maximum.load(std::memory_order_relaxed);
  while (inclusive > seen && !stats.maximum.compare_exchange_weak(seen, inclusive, std::memory_order_relaxed)) {
  }
}

ZoneStatsSnapshot ReadZoneStats(ZoneStats& stats, bool resetMaximum) {
  ZoneStatsSnapshot copy;
  copy.calls = stats.calls.load(std::memory_order_relaxed);
  copy.inclusive = stats.inclusive.load(std::memory_order_relaxed);
  copy.exclusive = stats.exclusive.load(std::memory_order_relaxed);
  copy.maximum = resetMaximum ? stats.maximum.exchange(0, std::memory_order_relaxed)
                              : stats.maximum.load(std::memory_order_relaxed);
  for (int b = 0; b < kHistogramBuckets; ++b) copy.histogram[b] = stats.histogram[b].load(std::memory_order_relaxed);
  return copy;
}

}  // namespace tamrisk
