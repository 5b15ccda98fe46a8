#pragma once
// What the game asks Newton for (threads, solver, friction, platform) and what
// the probe passes on: the [Experiment] overrides at the game's setter calls,
// and before each update the thread count of the experiment step.
#include <atomic>
#include <cstdint>
#include <string>

#include "probes/newton_api.h"
#include "probes/newton_counters.h"
#include "probes/newton_probe.h"

namespace tamrisk::newton {

enum class Setter : int { kThreads = 0, kSolver, kFriction, kPlatform };

// The export's name: "NewtonSetThreadsCount", "NewtonSetSolverModel", ...
const char* SetterName(Setter setter);

// What a setter passes on: the override when it applies (the thread count when
// above 0, the others when 0 or more), else what the game asked for.
int32_t AppliedSetting(Setter setter, const NewtonOverrides& overrides, int32_t requested);

// The thread count Newton should run: the step's t, else the NewtonThreads
// override, else the game's request, else the world's own count from before
// the probe first changed it; the first of them above 0, or 0: leave Newton as it is.
int32_t WantedThreads(int32_t stepThreads, int32_t overrideThreads, int32_t requested, int32_t worldOriginal);

// "NewtonSetSolverModel(world=000000001234ABC0, requested=1, applied=0) [EXPERIMENT OVERRIDE]";
// the suffix only when applied differs from requested.
std::string SetterLine(Setter setter, uintptr_t world, int32_t requested, int32_t applied);

// The applied values and the per-update thread rule. Plain 32-bit values and
// pointers (relaxed atomics): the game's setters and its updates run on the
// game's threads, the reporter reads them.
//
// A thread count belongs to a world: the game's request, what was passed on
// and the world's own count are kept for each of the last few worlds seen, so
// that a new world gets the step's count too, the game's request for one
// world is not forced on the next, and updates of two worlds in turn do not
// set the count back and forth.
class NewtonSetup {
 public:
  NewtonSetup() = default;
  explicit NewtonSetup(const NewtonOverrides& overrides) : overrides_(overrides) {}

  // At installation, before any hook is live.
  void SetOverrides(const NewtonOverrides& overrides) { overrides_ = overrides; }
  const NewtonOverrides& Overrides() const { return overrides_; }

  // A setter call of the game: stores and returns the value to pass on.
  int32_t OnSetter(Setter setter, const NewtonWorld* world, int32_t requested);

  void SetStepThreads(int32_t threads) { stepThreads_.store(threads, kRelaxed); }
  int32_t StepThreads() const { return stepThreads_.load(kRelaxed); }

  // Before an update of `world`: the count to pass to Newton's own setter now,
  // or 0 for no call: a call is due when the wanted count differs from what
  // was last passed on to this world. `readCount()` gives the world's count
  // (-1 unknown); it is read once, before the probe's first change of a world.
  template <typename ReadCount>
  int32_t ThreadsBeforeUpdate(const NewtonWorld* world, ReadCount readCount);

  // The game's last request and the last count passed on, of any world.
  AppliedValues Applied() const;

  static constexpr int kWorlds = 4;

 private:
  static constexpr auto kRelaxed = std::memory_order_relaxed;

  struct WorldThreads {
    std::atomic<const NewtonWorld*> world{nullptr};
    std::atomic<int32_t> requested{-2};  // the game's request for this world
    std::atomic<int32_t> applied{-2};    // the last count passed on to it
    std::atomic<int32_t> original{-1};   // its own count before the probe's first change
    std::atomic<bool> originalNoted{false};
  };

  // The world's entry; an unknown world takes the oldest one.
  WorldThreads& EntryOf(const NewtonWorld* world);

  NewtonOverrides overrides_;
  std::atomic<int32_t> solver_{-2};
  std::atomic<int32_t> friction_{-2};
  std::atomic<int32_t> platform_{-2};
  std::atomic<int32_t> requestedThreads_{-2};
  std::atomic<int32_t> appliedThreads_{-2};
  std::atomic<int32_t> stepThreads_{0};
  WorldThreads worlds_[kWorlds];
  std::atomic<uint32_t> nextWorld_{0};
};

template <typename ReadCount>
int32_t NewtonSetup::ThreadsBeforeUpdate(const NewtonWorld* world, ReadCount readCount) {
  WorldThreads& entry = EntryOf(world);
  const bool noted = entry.originalNoted.load(kRelaxed);
  const int32_t wanted = WantedThreads(stepThreads_.load(kRelaxed), overrides_.threads, entry.requested.load(kRelaxed),
                                       noted ? entry.original.load(kRelaxed) : -1);
  if (wanted <= 0 || wanted == entry.applied.load(kRelaxed)) return 0;
  if (!noted) {
    entry.original.store(readCount(), kRelaxed);
    entry.originalNoted.store(true, kRelaxed);
  }
  entry.applied.store(wanted, kRelaxed);
  appliedThreads_.store(wanted, kRelaxed);
  return wanted;
}

}  // namespace tamrisk::newton
