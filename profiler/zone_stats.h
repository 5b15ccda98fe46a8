#pragma once
// Per-node timing statistics: the main thread's are written with plain stores by
// that thread alone, the other threads' with atomic read-modify-writes. The
// recording functions are inline: they run on every zone end.
#include <atomic>
#include <bit>
#include <cstdint>

namespace tamrisk {

constexpr int kHistogramBuckets = 16;

struct ZoneStats {
  std::atomic<uint64_t> calls{0};
  std::atomic<uint64_t> inclusive{0};
  std::atomic<uint64_t> exclusive{0};
  std::atomic<uint64_t> maximum{0};
  std::atomic<uint64_t> histogram[kHistogramBuckets]{};
};

// A copy taken by the reporter.
struct ZoneStatsSnapshot {
  uint64_t calls = 0;
  uint64_t inclusive = 0;
  uint64_t exclusive = 0;
  uint64_t maximum = 0;
  uint64_t histogram[kHistogramBuckets] = {};
};

// Bucket 0 below 1 µs, b in 1..14 for [2^(b-1), 2^b) µs, 15 from 16384 µs (or 2^40 ticks) on.
inline int ZoneBucket(uint64_t inclusiveTicks, uint64_t microsPerTick32) {
  if (inclusiveTicks >= (1ull << 40)) return 15;
  const uint64_t micros = (inclusiveTicks * microsPerTick32) >> 32;
  const int bucket = std::bit_width(micros);  // floor(log2) + 1, and 0 for 0
  return bucket < 15 ? bucket : 15;
}

namespace zone_stats_detail {
inline void AddSingleWriter(std::atomic<uint64_t>& value, uint64_t amount) {
  value.store(value.load(std::memory_order_relaxed) + amount, std::memory_order_relaxed);
}
}  // namespace zone_stats_detail

// Single writer: relaxed loads and stores, plain moves on x64.
inline void RecordMainStats(ZoneStats& stats, uint64_t inclusive, uint64_t exclusive, int bucket) {
  using zone_stats_detail::AddSingleWriter;
  AddSingleWriter(stats.calls, 1);
  AddSingleWriter(stats.inclusive, inclusive);
  AddSingleWriter(stats.exclusive, exclusive);
  AddSingleWriter(stats.histogram[bucket], 1);
  if (inclusive > stats.maximum.load(std::memory_order_relaxed))
    stats.maximum.store(inclusive, std::memory_order_relaxed);
}

// Any number of writers.
inline void RecordOtherStats(ZoneStats& stats, uint64_t inclusive, uint64_t exclusive, int bucket) {
  stats.calls.fetch_add(1, std::memory_order_relaxed);
  stats.inclusive.fetch_add(inclusive, std::memory_order_relaxed);
  stats.exclusive.fetch_add(exclusive, std::memory_order_relaxed);
  stats.histogram[bucket].fetch_add(1, std::memory_order_relaxed);
  uint64_t seen = stats.maximum.load(std::memory_order_relaxed);
  while (inclusive > seen && !stats.maximum.compare_exchange_weak(seen, inclusive, std::memory_order_relaxed)) {
  }
}

ZoneStatsSnapshot ReadZoneStats(ZoneStats& stats, bool resetMaximum);

}  // namespace tamrisk
