#pragma once
// The zone profiler's logic: what the BeginZone and EndZone hooks do with one
// thread's stack of open zones, given the thread's id and the time stamp read on
// entry. The Windows detours only find the calling thread's stack and forward.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "profiler/clock.h"
#include "profiler/frame_trace.h"
#include "profiler/spsc_ring.h"
#include "profiler/zone_names.h"
#include "profiler/zone_table.h"

namespace tamrisk {

constexpr uint32_t kZoneStackDepth = 64;

struct ZoneStackEntry {
  const char* name;
  uint64_t nameHash;
  uint64_t start;      // time stamp at the end of the begin hook's own work
  uint64_t childTime;  // inclusive ticks of the children that ended inside it
  uint64_t overhead;   // profiler ticks spent inside it
  int32_t node;        // -1 when the table was full
  uint32_t flags;
  uint32_t childCount;
  uint8_t phaseAtBegin;
};

// One per thread, zero at thread start.
struct ZoneThreadState {
  uint32_t depth;
  uint32_t skipped;  // begun but not pushed, and not yet ended
  ZoneStackEntry entries[kZoneStackDepth];
};

struct TrackedSample {
  uint32_t node;
  uint32_t micros;
};
constexpr size_t kTrackedRingSize = 32768;
using TrackedRing = SpscRing<TrackedSample, kTrackedRingSize>;

struct ZoneCountersSnapshot {
  uint64_t zonePairs = 0;
  uint64_t probeTicks = 0;
  uint64_t unmatched = 0;
  uint64_t repaired = 0;
  uint64_t overflow = 0;
  uint64_t belowDepthLimit = 0;
  uint64_t tableFull = 0;
  uint64_t trackedDropped = 0;
  uint64_t idlePasses = 0;
  uint64_t idleTicks = 0;
  uint32_t nodeCount = 0;
  uint32_t mainThreadId = 0;
};

using EndOfTickHook = bool (*)();
using RenderAllHook = void (*)(bool begin);
using SetupEndHook = void (*)();
using ZoneObserver = void (*)(uint32_t node, bool begin);
using TscSource = uint64_t (*)();

inline uint64_t ReadTscNow() { return ReadTsc(); }

class ZoneProfiler {
 public:
  explicit constexpr ZoneProfiler(FrameTrace& frames, TscSource clock = &ReadTscNow)
      : frames_(frames), clock_(clock) {}
  ZoneProfiler(const ZoneProfiler&) = delete;
  ZoneProfiler& operator=(const ZoneProfiler&) = delete;

  // Hook bodies: no lock, no allocation, no system call.
  void OnBegin(ZoneThreadState& stack, uint32_t threadId, const char* name, uint64_t t0);
  void OnEnd(ZoneThreadState& stack, uint32_t threadId, const char* name, uint64_t t0);

  // 1..64 gives max(n, 2); anything else 64.
  void SetDepthLimit(uint32_t n);
  uint32_t DepthLimit() const { return depthLimit_; }
  void SetEndOfTickHook(EndOfTickHook hook) { endOfTick_ = hook; }
  void SetRenderAllHook(RenderAllHook hook) { renderAll_ = hook; }
  void SetSetupEndHook(SetupEndHook hook) { setupEnd_ = hook; }
  void SetZoneObserver(ZoneObserver observer) { observer_ = observer; }
  // A null keeps the profiler's own variable; a known main thread id is written at once.
  void SetCensusTargets(uint8_t* phaseTarget, uint32_t* mainThreadTarget);

  void SetPhase(uint8_t code);
  uint8_t GetPhase() const { return phase_.load(std::memory_order_relaxed); }
  uint32_t MainThreadId() const { return mainThreadId_.load(std::memory_order_relaxed); }
  int32_t CurrentMainZone() const { return currentMainZone_.load(std::memory_order_relaxed); }
  bool InTick() const { return inTick_.load(std::memory_order_relaxed) > 0; }
  void SetWatchedThread(uint32_t threadId) { watchedThread_.store(threadId, std::memory_order_relaxed); }
  int32_t WatchedThreadZone() const { return watchedZone_.load(std::memory_order_relaxed); }

  // Reporter side.
  std::optional<ZoneNodeView> ReadZoneNode(uint32_t slot, bool resetMaximum) { return table_.Read(slot, resetMaximum); }
  ZoneCountersSnapshot ReadZoneCounters() const;
  size_t ReadTrackedSamples(TrackedSample* buffer, size_t capacity) { return tracked_.Pop(buffer, capacity); }

  ZoneTable& Table() { return table_; }
  FrameTrace& Frames() { return frames_; }

 private:
  void Pop(ZoneThreadState& stack, uint32_t threadId, uint64_t end, bool main);
  void AccountFrame(const ZoneThreadState& stack, const ZoneStackEntry& closed, uint64_t end, uint64_t inclusive,
                    uint64_t exclusive);
  void PushTracked(int32_t node, uint64_t inclusive);

  FrameTrace& frames_;
  TscSource clock_;

  EndOfTickHook endOfTick_ = nullptr;
  RenderAllHook renderAll_ = nullptr;
  SetupEndHook setupEnd_ = nullptr;
  ZoneObserver observer_ = nullptr;

  std::atomic<uint32_t> mainThreadId_{0};
  const char* frameZoneName_ = nullptr;
  uint32_t depthLimit_ = kZoneStackDepth;
  std::atomic<uint8_t> phase_{0};
  uint8_t ownCensusPhase_ = 0;
  uint32_t ownCensusMainThread_ = 0;
  uint8_t* censusPhase_ = &ownCensusPhase_;
  uint32_t* censusMainThread_ = &ownCensusMainThread_;
  std::atomic<int32_t> currentMainZone_{-1};
  std::atomic<int32_t> inTick_{0};
  std::atomic<uint32_t> watchedThread_{0};
  std::atomic<int32_t> watchedZone_{-1};

  // Main thread only (plain stores).
  std::atomic<uint64_t> zonePairs_{0};
  std::atomic<uint64_t> probeTicks_{0};
  std::atomic<uint64_t> belowDepthLimit_{0};
  std::atomic<uint64_t> idlePasses_{0};
  std::atomic<uint64_t> idleTicks_{0};
  // Any thread (atomic additions).
  std::atomic<uint64_t> unmatched_{0};
  std::atomic<uint64_t> repaired_{0};
  std::atomic<uint64_t> overflow_{0};
  std::atomic<uint64_t> trackedDropped_{0};

  ZoneTable table_;
  TrackedRing tracked_;
};

}  // namespace tamrisk
