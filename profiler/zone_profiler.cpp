/*
 * Handles the zone begins and ends that the inline hooks pass on: the main thread's claim, the
 * outer levels, refused depths, mismatched names and frame accounting. A begin pushes an entry on
 * the calling thread's stack; an end pops it, books its ticks on the table node and on the entry
 * below, and on the main thread also feeds the frame record and the tracked ring, which
 * ReadTrackedSamples drains. The profiler's own ticks are gathered as overhead and subtracted from
 * zone times. The callbacks and the depth limit are plain fields, so set them before zones start
 * arriving.
 */
#include "profiler/zone_profiler.h"

#include <cstring>

namespace tamrisk {

ZoneProfiler::ZoneProfiler(FrameTrace& frames, TscSource clock)
    : frames_(frames), ownedStorage_(std::make_unique<ZoneProfilerStorage>()), clock_(clock) {
  storage_ = ownedStorage_.get();
}

void ZoneProfiler::SetDepthLimit(uint32_t n) {
  // The floor of 2 leaves room for the frame zone and its direct children, the two levels
  // AccountFrame needs.
  depthLimit_ = (n >= 1 && n <= kZoneStackDepth) ? (n < 2 ? 2 : n) : kZoneStackDepth;
}

void ZoneProfiler::SetCensusTargets(uint8_t* phaseTarget, uint32_t* mainThreadTarget) {
  if (phaseTarget) {
    // The target always holds the current phase, so that the main thread can
    // skip writing a phase that did not change.
    censusPhase_ = phaseTarget;
    std::atomic_ref<uint8_t>(*censusPhase_).store(GetPhase(), std::memory_order_relaxed);
  }
  if (mainThreadTarget) {
    censusMainThread_ = mainThreadTarget;
    const uint32_t known = MainThreadId();
    // Before a thread is claimed there is no id to write; ClaimMainThread stores it later through
    // the same pointer.
    if (known != 0) std::atomic_ref<uint32_t>(*censusMainThread_).store(known, std::memory_order_relaxed);
  }
}

void ZoneProfiler::SetPhase(uint8_t code) {
  phase_.store(code, std::memory_order_relaxed);
  std::atomic_ref<uint8_t>(*censusPhase_).store(code, std::memory_order_relaxed);
}

// Returns 0 while no frame zone has begun. If another thread wins the exchange, the failed
// exchange loads the winner's id into mainId, so the caller still gets the right answer.
uint32_t ZoneProfiler::ClaimMainThread(ZoneThreadState& stack, uint32_t threadId, const char* name) {
  uint32_t mainId = 0;
  if (std::strcmp(name, "EngineLoop") != 0) return mainId;
  // The first thread to begin the frame zone becomes the main thread; zones it
  // had open before are forgotten.
  if (mainThreadId_.compare_exchange_strong(mainId, threadId, std::memory_order_relaxed)) {
    mainId = threadId;
    frameZoneName_ = name;
    std::atomic_ref<uint32_t>(*censusMainThread_).store(threadId, std::memory_order_relaxed);
    stack.depth = 0;
    stack.skipped = 0;
  }
  return mainId;
}

void ZoneProfiler::BeginGeneric(ZoneThreadState& stack, uint32_t threadId, const char* name, uint64_t t0, bool main) {
  if (main && stack.depth + stack.skipped != 0 && name == frameZoneName_) {
    // A new frame while zones are still open: close them all.
    stack.skipped = 0;
    while (stack.depth > 0) PopGeneric(stack, threadId, t0, true);
  }
  // Refused begins are counted so that EndGeneric can swallow the same number of ends. With the
  // limit at 10, a main-thread begin at depth 10 counts as belowDepthLimit; at depth 64 it counts
  // as overflow on any thread.
  if (stack.depth >= depthLimit_) {
    ++stack.skipped;
    if (stack.depth >= kZoneStackDepth)
      overflow_.fetch_add(1, std::memory_order_relaxed);
    else if (main)
      AddSingleWriter<uint64_t>(belowDepthLimit_, 1);
    return;
  }
  // This must come before PushEntry, which saves the phase in phaseAtBegin: the child's end then
  // restores "engine" and not the "variable" phase that AccountFrame set.
  if (main && stack.depth == 1 && frames_.CloseMovedTime(t0)) SetPhase(kPhaseEngine);

  const uint32_t depth = stack.depth;
  ZoneStackEntry& entry = PushEntry(stack, name);
  ZoneStackEntry* const parent = depth > 0 ? &stack.entries[depth - 1] : nullptr;

  const int32_t node = entry.node;
  if (main) {
    currentMainZone_.store(node, std::memory_order_relaxed);
    EnterMainZone(entry.flags, depth + 1);
  } else {
    if (node >= 0 && observer_) observer_(static_cast<uint32_t>(node), true);
    if (threadId == watchedThread_.load(std::memory_order_relaxed))
      watchedZone_.store(node, std::memory_order_relaxed);
  }

  // Read last, so that the lookup and callbacks above fall outside the zone's own time. With t0 =
  // 1000 and t1 = 1040, the 40 ticks go to the parent's overhead.
  const uint64_t t1 = Now();
  entry.start = t1;
  const uint64_t cost = t1 - t0;
  if (parent) parent->overhead += cost;
  if (main) AddSingleWriter(probeTicks_, cost);
}

void ZoneProfiler::LookUp(ZoneStackEntry& entry, const char* name, int32_t parent, uint32_t depth) {
  const uint64_t hash = HashZoneName(name);
  const int32_t node = Table().FindOrAddNode(parent, hash, name, static_cast<int32_t>(depth));
  entry.name = name;
  entry.nameHash = hash;
  entry.node = node;
  // Without a node the flags are 0, so the zone is still timed on the stack but triggers no phase,
  // column or tracking work.
  entry.flags = node >= 0 ? Table().Flags(node) : 0;
  entry.lookupParent = node >= 0 ? parent : kNoLookup;
}

void ZoneProfiler::EnterMainZone(uint32_t flags, uint32_t newDepth) {
  if (flags & kZoneTick) AddSingleWriter<int32_t>(inTick_, 1);
  // Phase bits of 0 leave the phase alone; 0x500 gives 5 - 1 = 4, "draw".
  if (const uint32_t phase = ZonePhasePlusOne(flags)) SetPhase(static_cast<uint8_t>(phase - 1));
  if (newDepth == 2 && ZoneFrameColumn(flags) == kColumnRenderAll && renderAll_) renderAll_(true);
}

void ZoneProfiler::EndGeneric(ZoneThreadState& stack, uint32_t threadId, const char* name, uint64_t t0) {
  // Refused zones are the innermost ones, so the next ends are taken to be theirs, whatever their
  // name.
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
    // The same text may come from another address, so the hash is compared, on the top five
    // entries at most.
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
  // With top = 6 and found = 4, two entries count as repaired and three are popped.
  if (found < top) repaired_.fetch_add(static_cast<uint64_t>(top - found), std::memory_order_relaxed);

  while (static_cast<int32_t>(stack.depth) > found) PopGeneric(stack, threadId, t0, main);
  // Runs once per end, however many entries were popped, so zonePairs_ rises by one.
  FinishEnd(stack, main, t0);
}

void ZoneProfiler::PopGeneric(ZoneThreadState& stack, uint32_t threadId, uint64_t end, bool main) {
  // A copy: the entry stays in place as its level's lookup cache, and a hook
  // called below may begin a zone on this thread in its place.
  const ZoneStackEntry closed = stack.entries[--stack.depth];
  ZoneStackEntry* below = stack.depth > 0 ? &stack.entries[stack.depth - 1] : nullptr;

  if (!main) {
    if (closed.node >= 0 && observer_) observer_(static_cast<uint32_t>(closed.node), false);
    if (threadId == watchedThread_.load(std::memory_order_relaxed))
      watchedZone_.store(below ? below->node : -1, std::memory_order_relaxed);
  }

  // For 500 ticks between start and end, 60 of overhead and 300 in children, inclusive is 440 and
  // exclusive 140. Minus stops at 0 instead of wrapping.
  const uint64_t inclusive = Minus(Minus(end, closed.start), closed.overhead);
  const uint64_t exclusive = Minus(inclusive, closed.childTime);
  if (below) {
    // The zone below spans both amounts, so it needs the child's inclusive time and its overhead
    // to work out its own times.
    below->childTime += inclusive;
    below->overhead += closed.overhead;
  }

  // A frame zone that ends without children is kept out of the node statistics and the tracked
  // ring; AccountFrame counts it as an idle pass.
  const bool idlePass = main && stack.depth == 0 && (closed.flags & kZoneFrame) && closed.childCount == 0;
  if (closed.node >= 0 && !idlePass) {
    ZoneNode& node = Table().Node(closed.node);
    const int bucket = ZoneBucket(inclusive, MicrosPerTick32());
    if (main)
      RecordMainStats(node.main, inclusive, exclusive, bucket);
    else
      RecordOtherStats(node.other, inclusive, exclusive, bucket);
  }
  if ((closed.flags & kZoneSetup) && setupEnd_) setupEnd_();

  if (!main) return;
  // Restore first: AccountFrame may set the "variable" phase after GameLoop, and a later restore
  // would overwrite it.
  RestorePhase(closed.phaseAtBegin);
  AccountFrame(stack, closed.flags, closed.childCount, closed.start, closed.overhead, end, inclusive, exclusive);
  currentMainZone_.store(below ? below->node : -1, std::memory_order_relaxed);
  if ((closed.flags & kZoneTick) && inTick_.load(std::memory_order_relaxed) > 0)
    AddSingleWriter<int32_t>(inTick_, -1);
  // Tracked flags imply a node of 0 or more, because LookUp clears the flags otherwise, so the
  // cast never sees -1.
  if ((closed.flags & kZoneTracked) && !idlePass &&
      !storage_->tracked.TryPush(TrackedTicks{static_cast<uint32_t>(closed.node), inclusive}))
    trackedDropped_.fetch_add(1, std::memory_order_relaxed);
  // With no zone open the tick count must be 0, so any imbalance ends here.
  if (stack.depth == 0) inTick_.store(0, std::memory_order_relaxed);
}

void ZoneProfiler::AccountFrame(const ZoneThreadState& stack, uint32_t flags, uint32_t childCount, uint64_t start,
                                uint64_t overhead, uint64_t end, uint64_t inclusive, uint64_t exclusive) {
  // The closed entry is already popped, so depth 1 means it sat directly above the bottom entry.
  if (stack.depth == 1 && (stack.entries[0].flags & kZoneFrame)) {
    const uint32_t column = ZoneFrameColumn(flags);
    if (column == 0) return;
    frames_.AddZoneTime(column, inclusive);
    if (column == kColumnGameLoop && endOfTick_ && endOfTick_()) {
      // Stamped after the callback returns. The span runs until the next direct child begins or
      // the frame ends.
      frames_.SetMovedStamp(Now());
      SetPhase(kPhaseVariable);
    }
    if (column == kColumnRenderAll && renderAll_) renderAll_(false);
    return;
  }
  if (stack.depth == 0 && (flags & kZoneFrame)) {
    // The phase was already restored to the one before the frame: closing the
    // moved time here must not switch it back to "engine".
    frames_.CloseMovedTime(end);
    if (childCount == 0) {
      AddSingleWriter<uint64_t>(idlePasses_, 1);
      AddSingleWriter(idleTicks_, inclusive);
    }
    frames_.OnFrameZoneEnd(start, end, exclusive, overhead, inclusive, childCount > 0);
  }
}

size_t ZoneProfiler::ReadTrackedSamples(TrackedSample* buffer, size_t capacity) {
  TrackedTicks chunk[256];
  size_t copied = 0;
  while (copied < capacity) {
    // A capacity of 600 is read as 256, 256 and 88; a short read means the ring had no more to
    // give.
    const size_t want = capacity - copied < 256 ? capacity - copied : 256;
    const size_t got = storage_->tracked.Pop(chunk, want);
    for (size_t i = 0; i < got; ++i) {
      const double micros = TicksToMicros(chunk[i].ticks);
      // The cap keeps the value within 32 bits, whose maximum is about 4.29e9.
      buffer[copied + i] = TrackedSample{chunk[i].node, static_cast<uint32_t>(micros < 4e9 ? micros : 4e9)};
    }
    copied += got;
    if (got < want) break;
  }
  return copied;
}

// Each counter is loaded on its own and none is reset, so values can be slightly out of step while
// zones run, and a window's share is the difference of two snapshots.
ZoneCountersSnapshot ZoneProfiler::ReadZoneCounters() const {
  ZoneCountersSnapshot c;
  c.zonePairs = zonePairs_.load(std::memory_order_relaxed);
  c.probeTicks = probeTicks_.load(std::memory_order_relaxed);
  c.unmatched = unmatched_.load(std::memory_order_relaxed);
  c.repaired = repaired_.load(std::memory_order_relaxed);
  c.overflow = overflow_.load(std::memory_order_relaxed);
  c.belowDepthLimit = belowDepthLimit_.load(std::memory_order_relaxed);
  c.tableFull = Table().TableFullCount();
  c.trackedDropped = trackedDropped_.load(std::memory_order_relaxed);
  c.idlePasses = idlePasses_.load(std::memory_order_relaxed);
  c.idleTicks = idleTicks_.load(std::memory_order_relaxed);
  c.nodeCount = Table().NodeCount();
  c.mainThreadId = MainThreadId();
  return c;
}

}  // namespace tamrisk
