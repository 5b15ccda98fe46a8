#include "profiler/zone_profiler.h"

#include <cstring>

namespace tamrisk {
namespace {

template <typename T>
void AddSingleWriter(std::atomic<T>& value, T amount) {
  value.store(value.load(std::memory_order_relaxed) + amount, std::memory_order_relaxed);
}

uint64_t Minus(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

}  // namespace

void ZoneProfiler::SetDepthLimit(uint32_t n) {
  depthLimit_ = (n >= 1 && n <= kZoneStackDepth) ? (n < 2 ? 2 : n) : kZoneStackDepth;
}

void ZoneProfiler::SetCensusTargets(uint8_t* phaseTarget, uint32_t* mainThreadTarget) {
  if (phaseTarget) censusPhase_ = phaseTarget;
  if (mainThreadTarget) {
    censusMainThread_ = mainThreadTarget;
    const uint32_t known = MainThreadId();
    if (known != 0) std::atomic_ref<uint32_t>(*censusMainThread_).store(known, std::memory_order_relaxed);
  }
}

void ZoneProfiler::SetPhase(uint8_t code) {
  phase_.store(code, std::memory_order_relaxed);
  std::atomic_ref<uint8_t>(*censusPhase_).store(code, std::memory_order_relaxed);
}

void ZoneProfiler::OnBegin(ZoneThreadState& stack, uint32_t threadId, const char* name, uint64_t t0) {
  if (name == nullptr) return;
  uint32_t mainId = MainThreadId();
  if (mainId == 0 && std::strcmp(name, "EngineLoop") == 0) {
    // The first thread to begin the frame zone becomes the main thread; zones it
    // had open before are forgotten.
    if (mainThreadId_.compare_exchange_strong(mainId, threadId, std::memory_order_relaxed)) {
      mainId = threadId;
      frameZoneName_ = name;
      std::atomic_ref<uint32_t>(*censusMainThread_).store(threadId, std::memory_order_relaxed);
      stack.depth = 0;
      stack.skipped = 0;
    }
  }
  const bool main = threadId == mainId;

  if (main && stack.depth + stack.skipped != 0 && name == frameZoneName_) {
    stack.skipped = 0;
    while (stack.depth > 0) Pop(stack, threadId, t0, true);
  }

  if (stack.depth >= depthLimit_) {
    ++stack.skipped;
    if (stack.depth >= kZoneStackDepth)
      overflow_.fetch_add(1, std::memory_order_relaxed);
    else if (main)
      AddSingleWriter<uint64_t>(belowDepthLimit_, 1);
    return;
  }

  if (main && stack.depth == 1 && frames_.CloseMovedTime(t0)) SetPhase(kPhaseEngine);

  const uint64_t hash = HashZoneName(name);
  const int32_t parent = stack.depth > 0 ? stack.entries[stack.depth - 1].node : -1;
  const int32_t node = table_.FindOrAddNode(parent, hash, name, static_cast<int32_t>(stack.depth));
  const uint32_t flags = node >= 0 ? table_.Flags(node) : 0;
  if (stack.depth > 0) ++stack.entries[stack.depth - 1].childCount;

  ZoneStackEntry& entry = stack.entries[stack.depth++];
  entry = ZoneStackEntry{name, hash, 0, 0, 0, node, flags, 0, GetPhase()};

  if (main) {
    currentMainZone_.store(node, std::memory_order_relaxed);
    if (flags & kZoneTick) AddSingleWriter<int32_t>(inTick_, 1);
    if (const uint32_t phase = ZonePhasePlusOne(flags)) SetPhase(static_cast<uint8_t>(phase - 1));
    if (stack.depth == 2 && ZoneFrameColumn(flags) == kColumnRenderAll && renderAll_) renderAll_(true);
  } else {
    if (node >= 0 && observer_) observer_(static_cast<uint32_t>(node), true);
    if (threadId == watchedThread_.load(std::memory_order_relaxed))
      watchedZone_.store(node, std::memory_order_relaxed);
  }

  const uint64_t t1 = clock_();
  entry.start = t1;
  const uint64_t cost = t1 - t0;
  if (stack.depth >= 2) stack.entries[stack.depth - 2].overhead += cost;
  if (main) AddSingleWriter(probeTicks_, cost);
}

void ZoneProfiler::OnEnd(ZoneThreadState& stack, uint32_t threadId, const char* name, uint64_t t0) {
  if (stack.skipped > 0) {
    --stack.skipped;
    return;
  }
  if (stack.depth == 0 || name == nullptr) {
    unmatched_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  const bool main = threadId == MainThreadId();

  const int32_t top = static_cast<int32_t>(stack.depth) - 1;
  int32_t found = -1;
  if (stack.entries[top].name == name) {
    found = top;
  } else {
    const uint64_t hash = HashZoneName(name);
    for (int32_t i = top; i >= 0 && i >= top - 4; --i) {
      if (stack.entries[i].nameHash == hash) {
        found = i;
        break;
      }
    }
  }
  if (found < 0) {
    unmatched_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  if (found < top) repaired_.fetch_add(static_cast<uint64_t>(top - found), std::memory_order_relaxed);

  while (static_cast<int32_t>(stack.depth) > found) Pop(stack, threadId, t0, main);

  const uint64_t cost = clock_() - t0;
  if (stack.depth >= 1) stack.entries[stack.depth - 1].overhead += cost;
  if (main) {
    AddSingleWriter(probeTicks_, cost);
    AddSingleWriter<uint64_t>(zonePairs_, 1);
  }
}

void ZoneProfiler::Pop(ZoneThreadState& stack, uint32_t threadId, uint64_t end, bool main) {
  const ZoneStackEntry closed = stack.entries[--stack.depth];
  ZoneStackEntry* below = stack.depth > 0 ? &stack.entries[stack.depth - 1] : nullptr;

  if (!main) {
    if (closed.node >= 0 && observer_) observer_(static_cast<uint32_t>(closed.node), false);
    if (threadId == watchedThread_.load(std::memory_order_relaxed))
      watchedZone_.store(below ? below->node : -1, std::memory_order_relaxed);
  }

  const uint64_t inclusive = Minus(Minus(end, closed.start), closed.overhead);
  const uint64_t exclusive = Minus(inclusive, closed.childTime);
  if (below) {
    below->childTime += inclusive;
    below->overhead += closed.overhead;
  }

  const bool idlePass = main && stack.depth == 0 && (closed.flags & kZoneFrame) && closed.childCount == 0;
  if (closed.node >= 0 && !idlePass) {
    ZoneNode& node = table_.Node(closed.node);
    const int bucket = ZoneBucket(inclusive, MicrosPerTick32());
    if (main)
      RecordMainStats(node.main, inclusive, exclusive, bucket);
    else
      RecordOtherStats(node.other, inclusive, exclusive, bucket);
  }
  if ((closed.flags & kZoneSetup) && setupEnd_) setupEnd_();

  if (!main) return;
  SetPhase(closed.phaseAtBegin);
  AccountFrame(stack, closed, end, inclusive, exclusive);
  currentMainZone_.store(below ? below->node : -1, std::memory_order_relaxed);
  if ((closed.flags & kZoneTick) && inTick_.load(std::memory_order_relaxed) > 0)
    AddSingleWriter<int32_t>(inTick_, -1);
  if ((closed.flags & kZoneTracked) && !idlePass) PushTracked(closed.node, inclusive);
  if (stack.depth == 0) inTick_.store(0, std::memory_order_relaxed);
}

void ZoneProfiler::AccountFrame(const ZoneThreadState& stack, const ZoneStackEntry& closed, uint64_t end,
                                uint64_t inclusive, uint64_t exclusive) {
  if (stack.depth == 1 && (stack.entries[0].flags & kZoneFrame)) {
    const uint32_t column = ZoneFrameColumn(closed.flags);
    if (column == 0) return;
    frames_.AddZoneTime(column, inclusive);
    if (column == kColumnGameLoop && endOfTick_ && endOfTick_()) {
      frames_.SetMovedStamp(clock_());
      SetPhase(kPhaseVariable);
    }
    if (column == kColumnRenderAll && renderAll_) renderAll_(false);
    return;
  }
  if (stack.depth == 0 && (closed.flags & kZoneFrame)) {
    // The phase was already restored to the one before the frame: closing the
    // moved time here must not switch it back to "engine".
    frames_.CloseMovedTime(end);
    if (closed.childCount == 0) {
      AddSingleWriter<uint64_t>(idlePasses_, 1);
      AddSingleWriter(idleTicks_, inclusive);
    }
    frames_.OnFrameZoneEnd(closed.start, end, exclusive, closed.overhead, inclusive, closed.childCount > 0);
  }
}

void ZoneProfiler::PushTracked(int32_t node, uint64_t inclusive) {
  const double micros = TicksToMicros(inclusive);
  const TrackedSample sample{static_cast<uint32_t>(node), static_cast<uint32_t>(micros < 4e9 ? micros : 4e9)};
  if (!tracked_.TryPush(sample)) trackedDropped_.fetch_add(1, std::memory_order_relaxed);
}

ZoneCountersSnapshot ZoneProfiler::ReadZoneCounters() const {
  ZoneCountersSnapshot c;
  c.zonePairs = zonePairs_.load(std::memory_order_relaxed);
  c.probeTicks = probeTicks_.load(std::memory_order_relaxed);
  c.unmatched = unmatched_.load(std::memory_order_relaxed);
  c.repaired = repaired_.load(std::memory_order_relaxed);
  c.overflow = overflow_.load(std::memory_order_relaxed);
  c.belowDepthLimit = belowDepthLimit_.load(std::memory_order_relaxed);
  c.tableFull = table_.TableFullCount();
  c.trackedDropped = trackedDropped_.load(std::memory_order_relaxed);
  c.idlePasses = idlePasses_.load(std::memory_order_relaxed);
  c.idleTicks = idleTicks_.load(std::memory_order_relaxed);
  c.nodeCount = table_.NodeCount();
  c.mainThreadId = MainThreadId();
  return c;
}

}  // namespace tamrisk
