#pragma once
// The Newton probe's counters and what a report window reads of them. The
// wrappers run on the main thread and on Newton's workers at once: every cell
// and every plain counter has a cache line of its own, so the atomic adds of
// different threads never share one.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tamrisk::newton {

// The timed entry points; kUpdate first, then the nine of the CSV in its order.
enum TimedId : int {
  kUpdate = 0,
  kCollide,
  kPointDistance,
  kCollisionRay,
  kWorldRay,
  kAabbQuery,
  kForce,
  kTransform,
  kOverlap,
  kContact,
  kTimedCount
};

// The plain counters, in CSV order.
enum PlainId : int {
  kSetMatrix = 0,
  kSetVelocity,
  kSetOmega,
  kFreeze,
  kUnfreeze,
  kAutoSleepOn,
  kAutoSleepOff,
  kAddForce,
  kSetForce,
  kAddTorque,
  kAddImpulse,
  kCreateBody,
  kDestroyBody,
  kPlainCount
};

constexpr int kCells = 17;
constexpr int kMainCell = 16;  // calls on the zone profiler's main thread
constexpr int kPhases = 8;     // NewtonReadPerformanceTicks entries
constexpr int kThreadSums = 16;
constexpr int32_t kNoThreadIndex = -1;  // an entry point without Newton's thread index

struct alignas(64) TimedCell {
  std::atomic<uint64_t> calls{0};
  std::atomic<uint64_t> ticks{0};
};

struct TimedCounter {
  TimedCell cells[kCells];
};

struct alignas(64) PlainCounter {
  std::atomic<uint64_t> value{0};
};

// Written only by the thread that runs NewtonUpdate.
struct alignas(64) UpdateSums {
  std::atomic<uint64_t> tinySteps{0};
  std::atomic<uint32_t> lastStepBits{0};
  std::atomic<uint64_t> phases[kPhases] = {};
  std::atomic<uint64_t> threads[kThreadSums] = {};
};

struct NewtonCounters {
  TimedCounter timed[kTimedCount];
  PlainCounter plain[kPlainCount];
  UpdateSums update;
};

static_assert(sizeof(TimedCell) == 64 && sizeof(TimedCounter) == kCells * 64 && sizeof(PlainCounter) == 64);
static_assert(offsetof(NewtonCounters, plain) % 64 == 0 && offsetof(NewtonCounters, update) % 64 == 0);

// The cell of a call: 16 on the main thread (none while no main thread is
// recorded, id 0); else Newton's thread index & 15 when there is one that is
// not negative; else the thread id's bits 2 to 5 (Windows ids are multiples of 4).
inline int CellOf(int32_t threadIndex, uint32_t threadId, uint32_t mainThreadId) {
  if (mainThreadId != 0 && threadId == mainThreadId) return kMainCell;
  if (threadIndex >= 0) return threadIndex & 15;
  return static_cast<int>((threadId >> 2) & 15);
}

// Only the main thread writes the main cell, so plain stores do there; the
// other cells can be shared by threads whose index or id bits agree.
inline void AddTimedCall(TimedCounter& counter, int cell, uint64_t ticks) {
  constexpr auto kRelaxed = std::memory_order_relaxed;
  TimedCell& target = counter.cells[cell];
  if (cell == kMainCell) {
    target.calls.store(target.calls.load(kRelaxed) + 1, kRelaxed);
    target.ticks.store(target.ticks.load(kRelaxed) + ticks, kRelaxed);
    return;
  }
  target.calls.fetch_add(1, kRelaxed);
  target.ticks.fetch_add(ticks, kRelaxed);
}

inline void AddPlain(PlainCounter& counter) { counter.value.fetch_add(1, std::memory_order_relaxed); }

// Compared in single precision, as the game passes it: a step of 0.0001f is
// not tiny, though it lies a hair below 0.0001 in double.
inline bool IsTinyStep(float step) { return step < 0.0001f; }

// The census of one world's bodies. The counts are -1 for an export Newton
// lacks; serial 0 and zeros before the first census.
struct BodyCensus {
  uint64_t serial = 0;
  double durationMs = 0;
  int32_t threads = 0;
  int32_t bodies = 0;
  int32_t constraints = 0;
  int32_t staticBodies = 0;
  int32_t dynamicBodies = 0;
  int32_t dynamicFrozen = 0;
  int32_t dynamicSleeping = 0;
  int32_t dynamicAutoSleepOff = 0;
};

// What the game asked Newton for and what was passed on; -2 until the game
// first calls the setter.
struct AppliedValues {
  int32_t solver = -2;
  int32_t friction = -2;
  int32_t platform = -2;
  int32_t requestedThreads = -2;
  int32_t appliedThreads = -2;
};

struct TimedTotals {
  uint64_t calls = 0;
  uint64_t ticks = 0;
  uint64_t mainCalls = 0;
  uint64_t mainTicks = 0;
};

// The counters since start, or (after Difference) over one window.
struct NewtonSnapshot {
  TimedTotals timed[kTimedCount];
  uint64_t tinySteps = 0;
  float lastStep = 0;
  uint64_t phases[kPhases] = {};
  uint64_t threads[kThreadSums] = {};
  uint64_t plain[kPlainCount] = {};
  AppliedValues applied;
  BodyCensus census;
};

// Reads the counters one by one while the game runs.
NewtonSnapshot ReadCounters(const NewtonCounters& counters, const AppliedValues& applied, const BodyCensus& census);

// The window's counts; last step, the applied values and the census as `now` has them.
NewtonSnapshot Difference(const NewtonSnapshot& now, const NewtonSnapshot& before);

}  // namespace tamrisk::newton
