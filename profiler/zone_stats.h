#pragma once
// Per-node timing statistics: the main thread's are written with plain stores by
// that thread alone, the other threads' with atomic read-modify-writes.
#include <atomic>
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
int ZoneBucket(uint64_t inclusiveTicks, uint64_t microsPerTick32);

// Single writer: relaxed loads and stores, plain moves on x64.
void RecordMainStats(ZoneStats& stats, uint64_t inclusive, uint64_t exclusive, int bucket);
// Any number of writers.
void RecordOtherStats(ZoneStats& stats, uint64_t inclusive, uint64_t exclusive, int bucket);

ZoneStatsSnapshot ReadZoneStats(ZoneStats& stats, bool resetMaximum);

}  // namespace tamrisk
