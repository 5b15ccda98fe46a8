/*
 * Decides which settings reach Newton and remembers them. OnSetter runs a game request through
 * AppliedSetting and stores the outcome; thread counts are also kept per world in the entry
 * EntryOf finds. ThreadsBeforeUpdate later compares that entry with the result of WantedThreads,
 * so a count already passed on is not set again.
 */
#include "probes/newton_setup.h"

#include "profiler/text_append.h"

namespace tamrisk::newton {

const char* SetterName(Setter setter) {
  switch (setter) {
    case Setter::kThreads: return "NewtonSetThreadsCount";
    case Setter::kSolver: return "NewtonSetSolverModel";
    case Setter::kFriction: return "NewtonSetFrictionModel";
    case Setter::kPlatform: return "NewtonSetPlatformArchitecture";
  }
  return "?";
}

// The limits differ because 0 is a real choice for the solver, friction and platform but means no
// override for threads. A solver override of 0 turns a request of 1 into 0, while a thread
// override of 0 keeps the request.
int32_t AppliedSetting(Setter setter, const NewtonOverrides& overrides, int32_t requested) {
  switch (setter) {
    case Setter::kThreads: return overrides.threads > 0 ? overrides.threads : requested;
    case Setter::kSolver: return overrides.solverModel >= 0 ? overrides.solverModel : requested;
    case Setter::kFriction: return overrides.frictionModel >= 0 ? overrides.frictionModel : requested;
    case Setter::kPlatform: return overrides.platform >= 0 ? overrides.platform : requested;
  }
  return requested;
}

int32_t WantedThreads(int32_t stepThreads, int32_t overrideThreads, int32_t requested, int32_t worldOriginal) {
  // The order is the priority: 0, 0, 4, 2 gives 4. The markers -2 (no request) and -1 (count
  // unknown) are skipped like 0.
  for (const int32_t count : {stepThreads, overrideThreads, requested, worldOriginal})
    if (count > 0) return count;
  return 0;
}

std::string SetterLine(Setter setter, uintptr_t world, int32_t requested, int32_t applied) {
  // The pointer as the Windows runtime prints %p: 16 upper-case hex digits.
  std::string line;
  AppendFormat(line, "%s(world=%016llX, requested=%d, applied=%d)%s", SetterName(setter),
               static_cast<unsigned long long>(world), requested, applied,
               applied != requested ? " [EXPERIMENT OVERRIDE]" : "");
  return line;
}

// With a thread override of 4, a request for 2 stores requested 2 and applied 4. The next update
// then wants 4 and makes no call, unless the step asks for another count.
int32_t NewtonSetup::OnSetter(Setter setter, const NewtonWorld* world, int32_t requested) {
  const int32_t applied = AppliedSetting(setter, overrides_, requested);
  switch (setter) {
    case Setter::kThreads: {
      WorldThreads& entry = EntryOf(world);
      entry.requested.store(requested, kRelaxed);
      entry.applied.store(applied, kRelaxed);
      requestedThreads_.store(requested, kRelaxed);
      appliedThreads_.store(applied, kRelaxed);
      break;
    }
    case Setter::kSolver: solver_.store(applied, kRelaxed); break;
    case Setter::kFriction: friction_.store(applied, kRelaxed); break;
    case Setter::kPlatform: platform_.store(applied, kRelaxed); break;
  }
  return applied;
}

NewtonSetup::WorldThreads& NewtonSetup::EntryOf(const NewtonWorld* world) {
  for (WorldThreads& entry : worlds_)
    if (entry.world.load(kRelaxed) == world) return entry;
  // Slots are taken in turn, so a fifth world replaces the first one seen, even if that one is
  // still being updated.
  WorldThreads& entry = worlds_[nextWorld_.fetch_add(1, kRelaxed) % kWorlds];
  entry.world.store(nullptr, kRelaxed);
  entry.requested.store(-2, kRelaxed);
  // No wanted count above 0 equals -2, so the first one for this world is always passed on.
  entry.applied.store(-2, kRelaxed);
  entry.original.store(-1, kRelaxed);
  entry.originalNoted.store(false, kRelaxed);
  entry.world.store(world, kRelaxed);
  return entry;
}

// Each value is loaded on its own, so a setter running meanwhile may show in some of them only. A
// value of -2 means nothing has been stored yet.
AppliedValues NewtonSetup::Applied() const {
  AppliedValues values;
  values.solver = solver_.load(kRelaxed);
  values.friction = friction_.load(kRelaxed);
  values.platform = platform_.load(kRelaxed);
  values.requestedThreads = requestedThreads_.load(kRelaxed);
  values.appliedThreads = appliedThreads_.load(kRelaxed);
  return values;
}

}  // namespace tamrisk::newton
