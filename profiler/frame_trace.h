#pragma once
// One record per frame (a pass of the frame zone in which some zone began),
// filled on the main thread from the zone profiler's ends and handed to the
// reporter through a single-producer, single-consumer ring.
#include <atomic>
#include <cstdint>
#include <memory>

#include "profiler/spsc_ring.h"
#include "profiler/zone_names.h"

namespace tamrisk {

struct FrameRecord {
  uint64_t begin = 0;
  uint64_t end = 0;
  uint64_t zoneTime[kFrameColumnCount] = {};
  uint64_t engineExclusive = 0;
  uint64_t overhead = 0;
  uint64_t spinTime = 0;
  uint64_t swapTime = 0;
  uint32_t spinCount = 0;
  uint32_t rate = 0;
  uint32_t passLimit = 0;
  uint32_t marker = 0;
  int32_t sessionTick = -1;
  uint16_t ticks = 0;
  uint8_t rendered = 0;
  uint8_t limitFps = 255;  // 255 = could not be read
};

// The logic timer's figures stamped into each frame (engine state reader).
struct FrameEngineTiming {
  uint32_t rate = 0;
  uint32_t passLimit = 0;
  uint8_t limitFps = 255;
};
using FrameEngineTimingReader = bool (*)(FrameEngineTiming& out);

constexpr size_t kFrameRingSize = 32768;
using FrameRing = SpscRing<FrameRecord, kFrameRingSize>;

class FrameTrace {
 public:
  // Owns its ring (tests, benchmarks).
  FrameTrace();
  // Over a ring of static duration: constant-initialised, and the ring stays in .bss.
  explicit constexpr FrameTrace(FrameRing& ring) : ring_(&ring) {}
  FrameTrace(const FrameTrace&) = delete;
  FrameTrace& operator=(const FrameTrace&) = delete;

  void SetActive(bool active) { active_.store(active, std::memory_order_relaxed); }
  bool IsActive() const { return active_.load(std::memory_order_relaxed); }
  void SetEngineTimingReader(FrameEngineTimingReader reader) { timingReader_ = reader; }

  // Main thread, from the zone profiler.
  // A direct child of the frame zone ended: its time goes to its 1-based column;
  // column 1 counts a tick, column 4 marks the frame rendered.
  void AddZoneTime(uint32_t column, uint64_t inclusive);
  // Starts the time moved into the variable-update column (end-of-tick hook said so).
  void SetMovedStamp(uint64_t now) { movedStamp_ = now; }
  // Closes a set moved-time stamp; true when one was set.
  bool CloseMovedTime(uint64_t now);
  void OnFrameZoneEnd(uint64_t begin, uint64_t end, uint64_t exclusive, uint64_t overhead, uint64_t inclusive,
                      bool hadChildren);

  uint32_t GetMarker() const { return marker_.load(std::memory_order_relaxed); }
  // Returns the previous marker.
  uint32_t ExchangeMarker(uint32_t marker) { return marker_.exchange(marker, std::memory_order_relaxed); }
  // Returns the new marker.
  uint32_t IncrementMarker() { return marker_.fetch_add(1, std::memory_order_relaxed) + 1; }
  void AllowMarkerKey(bool allowed) { markerKeyAllowed_.store(allowed, std::memory_order_relaxed); }
  bool MarkerKeyAllowed() const { return markerKeyAllowed_.load(std::memory_order_relaxed); }

  void SetSessionTick(int32_t tick) { sessionTick_.store(tick, std::memory_order_relaxed); }
  int32_t GetSessionTick() const { return sessionTick_.load(std::memory_order_relaxed); }

  // Any presenting thread.
  void AddSwapTime(uint64_t ticks) { swapTime_.fetch_add(ticks, std::memory_order_relaxed); }

  // Reporter side.
  FrameRing& Ring() { return *ring_; }
  uint64_t DroppedFrames() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  void Commit();

  std::atomic<bool> active_{false};
  std::atomic<uint32_t> marker_{0};
  std::atomic<bool> markerKeyAllowed_{true};
  std::atomic<int32_t> sessionTick_{-1};
  // Only grows: a frame takes what was added since the previous one, so the
  // main thread reads it instead of exchanging it (no locked instruction).
  std::atomic<uint64_t> swapTime_{0};
  std::atomic<uint64_t> dropped_{0};
  FrameEngineTimingReader timingReader_ = nullptr;
  std::unique_ptr<FrameRing> ownedRing_;
  FrameRing* ring_ = nullptr;

  // Main thread only.
  uint64_t swapTimeTaken_ = 0;
  FrameRecord record_;
  uint64_t movedStamp_ = 0;
  uint64_t movedTotal_ = 0;
  uint64_t spinTime_ = 0;
  uint32_t spinCount_ = 0;
};

}  // namespace tamrisk
