#pragma once
// GPU zones' bookkeeping apart from GL: the events of a timed frame, the walk
// that pairs their timestamps into inclusive and exclusive times, and the
// totals the reporter reads.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tamrisk {

constexpr int32_t kWholeFrameZone = -2;  // RenderAll as the render thread calls it
constexpr uint32_t kGpuZoneIds = 8192;
constexpr uint32_t kGpuQueriesPerSet = 1024;
constexpr uint32_t kGpuZoneStack = 64;

struct GpuZoneEvent {
  int32_t zone = 0;
  uint8_t begin = 0;  // 1 begin, 0 end
};
static_assert(sizeof(GpuZoneEvent) == 8);

// Running totals: written by the render thread only, read by the reporter.
struct GpuZoneTotals {
  std::atomic<uint64_t> framesCollected{0};
  std::atomic<uint64_t> framesSkipped{0};
  std::atomic<uint64_t> wholeFrames{0};
  std::atomic<uint64_t> wholeFrameNs{0};
  std::atomic<uint64_t> calls[kGpuZoneIds] = {};
  std::atomic<uint64_t> inclusiveNs[kGpuZoneIds] = {};
  std::atomic<uint64_t> exclusiveNs[kGpuZoneIds] = {};
};

inline void AddSingleWriter(std::atomic<uint64_t>& total, uint64_t amount) {
  total.store(total.load(std::memory_order_relaxed) + amount, std::memory_order_relaxed);
}

// Pairs one collected frame's events (timestamps in nanoseconds, one per event)
// and adds the frame to the totals. Zones nest at most 64 deep, the whole frame
// counted: a deeper begin is left out together with its end, so the zones
// around it still close. An end that matches no open zone empties the stack.
void CollectGpuZoneEvents(const GpuZoneEvent* events, const uint64_t* timesNs, size_t count, GpuZoneTotals& totals);

}  // namespace tamrisk
