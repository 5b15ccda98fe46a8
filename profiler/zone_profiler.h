#pragma once
// The zone profiler's logic: what the BeginZone and EndZone hooks do with one
// thread's stack of open zones, given the thread's id and the time stamp read on
// entry. The Windows detours only find the calling thread's stack and forward.
//
// The hooks run for every engine zone, so the common case is inline and short:
// no lock, no allocation, no call, plain stores on the main thread. A begin
// reuses the node of the entry left at its stack level when the name pointer
// and the parent node are the same as last time (the engine passes static
// names, the same pointer every time), so a repeated path costs no hash and
// no table lookup. Everything unusual (first frame, repairs, refusals, table
// misses, hooks of other subsystems, frame accounting) is out of line.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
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
  // The parent node under which name, nameHash, node and flags were looked up.
  // A popped entry stays in place as the cache of its level; kNoLookup when
  // the lookup found no slot (so that the next begin tries, and counts, again).
  int32_t lookupParent;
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

// The tracked ring holds raw ticks; the reporter converts them to microseconds
// as it reads them, which keeps a floating-point division off the main thread.
struct TrackedTicks {
  uint32_t node;
  uint64_t ticks;
};
using TrackedRing = SpscRing<TrackedTicks, kTrackedRingSize>;

// The large, zero-initialised part of a profiler: of static duration in the
// plugin (so it lives in .bss), allocated by profilers made for tests.
struct ZoneProfilerStorage {
  ZoneTable table;
  TrackedRing tracked;
};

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
  // Owns its table and ring; a null clock reads the TSC (tests pass their own).
  explicit ZoneProfiler(FrameTrace& frames, TscSource clock = nullptr);
  // Over storage of static duration: constant-initialised, nothing to run at load.
  constexpr ZoneProfiler(FrameTrace& frames, ZoneProfilerStorage& storage) : frames_(frames), storage_(&storage) {}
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
  std::optional<ZoneNodeView> ReadZoneNode(uint32_t slot, bool resetMaximum) { return Table().Read(slot, resetMaximum); }
  ZoneCountersSnapshot ReadZoneCounters() const;
  size_t ReadTrackedSamples(TrackedSample* buffer, size_t capacity);

  ZoneTable& Table() { return storage_->table; }
  const ZoneTable& Table() const { return storage_->table; }
  FrameTrace& Frames() { return frames_; }

 private:
  static constexpr int32_t kNoLookup = INT32_MIN;

  uint64_t Now() const { return clock_ ? clock_() : ReadTsc(); }
  // Only ever written by the main thread: a load and a store, no locked add.
  template <typename T>
  static void AddSingleWriter(std::atomic<T>& value, T amount) {
    value.store(value.load(std::memory_order_relaxed) + amount, std::memory_order_relaxed);
  }
  static uint64_t Minus(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

  // Out of line: the full rules, for everything the common paths leave aside.
  uint32_t ClaimMainThread(ZoneThreadState& stack, uint32_t threadId, const char* name);
  void BeginGeneric(ZoneThreadState& stack, uint32_t threadId, const char* name, uint64_t t0, bool main);
  void EndGeneric(ZoneThreadState& stack, uint32_t threadId, const char* name, uint64_t t0);
  void PopGeneric(ZoneThreadState& stack, uint32_t threadId, uint64_t end, bool main);
  void LookUp(ZoneStackEntry& entry, const char* name, int32_t parent, uint32_t depth);
  // Opens the next entry of the stack; the table lookup is skipped on a repeated path.
  ZoneStackEntry& PushEntry(ZoneThreadState& stack, const char* name);
  void EnterMainZone(uint32_t flags, uint32_t newDepth);
  void AccountFrame(const ZoneThreadState& stack, uint32_t flags, uint32_t childCount, uint64_t start,
                    uint64_t overhead, uint64_t end, uint64_t inclusive, uint64_t exclusive);

  void FinishEnd(ZoneThreadState& stack, bool main, uint64_t t0);
  void RestorePhase(uint8_t code) {
    if (code != phase_.load(std::memory_order_relaxed)) SetPhase(code);
  }

  // Read on every hook by every thread; written at installation.
  FrameTrace& frames_;
  std::unique_ptr<ZoneProfilerStorage> ownedStorage_;
  ZoneProfilerStorage* storage_ = nullptr;
  TscSource clock_ = nullptr;
  EndOfTickHook endOfTick_ = nullptr;
  RenderAllHook renderAll_ = nullptr;
  SetupEndHook setupEnd_ = nullptr;
  ZoneObserver observer_ = nullptr;
  std::atomic<uint32_t> mainThreadId_{0};
  uint32_t depthLimit_ = kZoneStackDepth;
  const char* frameZoneName_ = nullptr;
  uint8_t* censusPhase_ = &ownCensusPhase_;
  uint32_t* censusMainThread_ = &ownCensusMainThread_;
  std::atomic<uint32_t> watchedThread_{0};
  uint32_t ownCensusMainThread_ = 0;

  // Written by the main thread when the phase changes, read by every thread.
  // Kept off the lines above so that a phase change does not evict them.
  alignas(64) std::atomic<uint8_t> phase_{0};
  uint8_t ownCensusPhase_ = 0;

  // Main thread only (plain stores); alone on their line so that the other
  // threads' reads of the fields above never take it from the main thread.
  alignas(64) std::atomic<uint64_t> zonePairs_{0};
  std::atomic<uint64_t> probeTicks_{0};
  std::atomic<int32_t> currentMainZone_{-1};
  std::atomic<int32_t> inTick_{0};
  std::atomic<uint64_t> belowDepthLimit_{0};
  std::atomic<uint64_t> idlePasses_{0};
  std::atomic<uint64_t> idleTicks_{0};

  // Any thread (atomic additions), and the watched thread's zone.
  alignas(64) std::atomic<uint64_t> unmatched_{0};
  std::atomic<uint64_t> repaired_{0};
  std::atomic<uint64_t> overflow_{0};
  std::atomic<uint64_t> trackedDropped_{0};
  std::atomic<int32_t> watchedZone_{-1};
};

inline ZoneStackEntry& ZoneProfiler::PushEntry(ZoneThreadState& stack, const char* name) {
  const uint32_t depth = stack.depth;
  ZoneStackEntry& entry = stack.entries[depth];
  ZoneStackEntry* const parent = depth > 0 ? &stack.entries[depth - 1] : nullptr;
  const int32_t parentNode = parent ? parent->node : -1;
  if (entry.name != name || entry.lookupParent != parentNode) [[unlikely]]
    LookUp(entry, name, parentNode, depth);
  if (parent) ++parent->childCount;
  entry.childTime = 0;
  entry.overhead = 0;
  entry.childCount = 0;
  entry.phaseAtBegin = GetPhase();
  stack.depth = depth + 1;
  return entry;
}

// The common begin: a main-thread zone at least two levels down (the frame
// zone and its direct children have frame work to do), or any zone of another
// thread that is not watched (the observer, if any, is told), under the depth limit.
inline void ZoneProfiler::OnBegin(ZoneThreadState& stack, uint32_t threadId, const char* name, uint64_t t0) {
  if (name == nullptr) [[unlikely]]
    return;
  uint32_t mainId = MainThreadId();
  if (mainId == 0) [[unlikely]]
    mainId = ClaimMainThread(stack, threadId, name);
  const bool main = threadId == mainId;
  const uint32_t depth = stack.depth;
  const bool usual = depth < depthLimit_ &&
                     (main ? depth >= 2 && name != frameZoneName_
                           : threadId != watchedThread_.load(std::memory_order_relaxed));
  if (!usual) [[unlikely]] {
    BeginGeneric(stack, threadId, name, t0, main);
    return;
  }

  ZoneStackEntry& entry = PushEntry(stack, name);
  ZoneStackEntry* const parent = depth > 0 ? &stack.entries[depth - 1] : nullptr;
  if (main) {
    currentMainZone_.store(entry.node, std::memory_order_relaxed);
    if (entry.flags & (kZoneTick | kZonePhaseMask)) [[unlikely]]
      EnterMainZone(entry.flags, depth + 1);
  } else if (observer_ != nullptr && entry.node >= 0) {
    observer_(static_cast<uint32_t>(entry.node), true);
  }

  const uint64_t t1 = Now();
  entry.start = t1;
  const uint64_t cost = t1 - t0;
  if (parent) parent->overhead += cost;
  if (main) AddSingleWriter(probeTicks_, cost);
}

// The common end closes the top entry, named by the same pointer, and is not
// one that feeds the frame, the tick counter, the tracked ring or a hook.
inline void ZoneProfiler::OnEnd(ZoneThreadState& stack, uint32_t threadId, const char* name, uint64_t t0) {
  const uint32_t depth = stack.depth;
  if (stack.skipped != 0 || depth == 0 || name == nullptr || stack.entries[depth - 1].name != name) [[unlikely]] {
    EndGeneric(stack, threadId, name, t0);
    return;
  }
  const bool main = threadId == MainThreadId();
  ZoneStackEntry& closed = stack.entries[depth - 1];
  const bool usual = main ? depth >= 3 && (closed.flags & (kZoneFrame | kZoneSetup | kZoneTick | kZoneTracked)) == 0
                          : (closed.flags & kZoneSetup) == 0 && threadId != watchedThread_.load(std::memory_order_relaxed);
  if (!usual) [[unlikely]] {
    PopGeneric(stack, threadId, t0, main);
    FinishEnd(stack, main, t0);
    return;
  }

  stack.depth = depth - 1;
  if (!main && observer_ != nullptr && closed.node >= 0) observer_(static_cast<uint32_t>(closed.node), false);
  const uint64_t inclusive = Minus(Minus(t0, closed.start), closed.overhead);
  const uint64_t exclusive = Minus(inclusive, closed.childTime);
  ZoneStackEntry* const below = depth > 1 ? &stack.entries[depth - 2] : nullptr;
  if (below) {
    below->childTime += inclusive;
    below->overhead += closed.overhead;
  }
  if (closed.node >= 0) {
    ZoneStats& stats = main ? Table().Node(closed.node).main : Table().Node(closed.node).other;
    const int bucket = ZoneBucket(inclusive, MicrosPerTick32());
    if (main)
      RecordMainStats(stats, inclusive, exclusive, bucket);
    else
      RecordOtherStats(stats, inclusive, exclusive, bucket);
  }
  if (main) {
    RestorePhase(closed.phaseAtBegin);
    currentMainZone_.store(below->node, std::memory_order_relaxed);
  }
  FinishEnd(stack, main, t0);
}

inline void ZoneProfiler::FinishEnd(ZoneThreadState& stack, bool main, uint64_t t0) {
  // The hook's cost goes to the enclosing zone and, on the main thread, to the
  // probe total: with neither, no second time stamp is taken.
  if (!main && stack.depth == 0) return;
  const uint64_t cost = Now() - t0;
  if (stack.depth >= 1) stack.entries[stack.depth - 1].overhead += cost;
  if (main) {
    AddSingleWriter(probeTicks_, cost);
    AddSingleWriter<uint64_t>(zonePairs_, 1);
  }
}

}  // namespace tamrisk
