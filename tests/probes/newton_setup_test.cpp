// What the Newton probe passes on to Newton's setters: the overrides at the
// game's calls, the setter's log line, and the thread count before updates
// as experiment steps come and go.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "probes/newton_setup.h"
#include "probes/newton_update.h"
#include "tests/probes/newton_fake_world.h"

namespace tamrisk {
namespace {

using namespace newton;
using testing::FakeWorld;
using testing::FullFakeApi;

// WantedThreads takes the first of step, override, request and original count that is above zero,
// and returns 0 when none is. Here -2 means the game never made a request and -1 that the world's
// count is unknown, so negative values have to fall through just as zero does.
TEST(NewtonThreadRule, StepThenOverrideThenRequestThenTheWorldsOwnCount) {
  struct Case {
    const char* name;
    int32_t step, override, requested, original;
    int32_t wanted;
  };
  // With step 2, override 4, request 3 and original 1 the result is 2; without the step it is 4;
  // with the override at -1 as well it is 3; and with the request at -2 it is the world's 1.
  const Case cases[] = {
      {"nothing known", 0, 0, -2, -1, 0},
      {"the game's request alone", 0, 0, 3, -1, 3},
      {"a request of 0 is none", 0, 0, 0, -1, 0},
      {"the step over the request", 2, 0, 3, -1, 2},
      {"the step over the override", 2, 4, 3, 1, 2},
      {"the override over the request (it was logged as applied)", 0, 4, 3, 1, 4},
      {"the override without a request", 0, 4, -2, 1, 4},
      {"a negative override is none", 0, -1, 3, 1, 3},
      {"no request: the world's count from before the probe changed it", 0, 0, -2, 1, 1},
      {"the request over the world's count", 0, 0, 6, 1, 6},
      {"a negative step is none", -3, 0, 3, 1, 3},
      {"the world's count unknown", 0, 0, -2, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WantedThreads(c.step, c.override, c.requested, c.original), c.wanted);
  }
}

// Zero means "not set" for the thread count but is a real setting for the other three, so the
// thresholds must differ. A solver override of 0 turns a request of 1 into 0, while a thread
// override of 0 leaves the request of 2 alone.
TEST(NewtonSetters, OverridesApplyFromOneForThreadsFromZeroForTheOthers) {
  NewtonOverrides none;
  NewtonOverrides set;
  set.threads = 4;
  set.solverModel = 0;
  set.frictionModel = 1;
  set.platform = 0;
  NewtonOverrides zeroThreads;
  zeroThreads.threads = 0;
  zeroThreads.solverModel = -1;
  struct Case {
    Setter setter;
    const NewtonOverrides* overrides;
    int32_t requested, applied;
  };
  const Case cases[] = {
      {Setter::kThreads, &none, 2, 2},  {Setter::kThreads, &set, 2, 4},  {Setter::kThreads, &zeroThreads, 2, 2},
      {Setter::kSolver, &none, 1, 1},   {Setter::kSolver, &set, 1, 0},   {Setter::kSolver, &set, 0, 0},
      {Setter::kFriction, &none, 0, 0}, {Setter::kFriction, &set, 0, 1}, {Setter::kPlatform, &none, 3, 3},
      {Setter::kPlatform, &set, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(SetterName(c.setter));
    EXPECT_EQ(AppliedSetting(c.setter, *c.overrides, c.requested), c.applied) << c.requested;
  }
}

// The suffix depends on requested and applied being different, not on an override being present: a
// request that already equals the override is logged without it. The world is padded to sixteen
// upper-case hex digits, null included.
TEST(NewtonSetters, TheLineCarriesTheSuffixOnlyWhenTheValueWasReplaced) {
  EXPECT_EQ(SetterLine(Setter::kSolver, 0x1234ABC0, 1, 0),
            "NewtonSetSolverModel(world=000000001234ABC0, requested=1, applied=0) [EXPERIMENT OVERRIDE]");
  EXPECT_EQ(SetterLine(Setter::kSolver, 0x1234ABC0, 0, 0),
            "NewtonSetSolverModel(world=000000001234ABC0, requested=0, applied=0)");
  EXPECT_EQ(SetterLine(Setter::kThreads, 0x7FF6A0B1C2D0, 2, 4),
            "NewtonSetThreadsCount(world=00007FF6A0B1C2D0, requested=2, applied=4) [EXPERIMENT OVERRIDE]");
  EXPECT_EQ(SetterLine(Setter::kFriction, 0, -1, -1),
            "NewtonSetFrictionModel(world=0000000000000000, requested=-1, applied=-1)");
  EXPECT_EQ(SetterLine(Setter::kPlatform, 0x10, 3, 3),
            "NewtonSetPlatformArchitecture(world=0000000000000010, requested=3, applied=3)");
}

// -2 is kept apart from values a caller can pass, such as the -1 in the log line above, so a
// report can tell "never called" from "called with a negative number".
TEST(NewtonSetters, AppliedValuesStayAtMinusTwoUntilTheGameCalls) {
  NewtonOverrides overrides;
  overrides.solverModel = 0;
  NewtonSetup setup(overrides);
  FakeWorld world;
  AppliedValues v = setup.Applied();
  EXPECT_EQ(v.solver, -2);
  EXPECT_EQ(v.friction, -2);
  EXPECT_EQ(v.platform, -2);
  EXPECT_EQ(v.requestedThreads, -2);
  EXPECT_EQ(v.appliedThreads, -2);

  // OnSetter returns the value to hand on to Newton: the solver's 1 becomes the override's 0,
  // while friction and threads have no override here and pass through. Platform gets no call, so
  // its record must still be -2 below.
  EXPECT_EQ(setup.OnSetter(Setter::kSolver, world.Handle(), 1), 0);
  EXPECT_EQ(setup.OnSetter(Setter::kFriction, world.Handle(), 1), 1);
  EXPECT_EQ(setup.OnSetter(Setter::kThreads, world.Handle(), 3), 3);
  v = setup.Applied();
  EXPECT_EQ(v.solver, 0);
  EXPECT_EQ(v.friction, 1);
  EXPECT_EQ(v.platform, -2);
  EXPECT_EQ(v.requestedThreads, 3);
  EXPECT_EQ(v.appliedThreads, 3);
}

// The game and Newton around the probe: the game's setter calls go through the
// setter wrapper's decision, updates through the work before an update.
class NewtonThreadSchedule : public ::testing::Test {
 protected:
  // Each test calls this first, so that the overrides are in place before the first setter call or
  // update consults them.
  void Start(int32_t overrideThreads) {
    NewtonOverrides overrides;
    overrides.threads = overrideThreads;
    core_->setup.SetOverrides(overrides);
    core_->api = FullFakeApi();
  }
  // The fake Newton setter receives what OnSetter returned, not the request itself, so threadCalls
  // holds what Newton would really have been given.
  void GameSets(FakeWorld& world, int32_t requested) {
    testing::fake_newton::SetThreadsCount(world.Handle(),
                                          core_->setup.OnSetter(Setter::kThreads, world.Handle(), requested));
  }
  // A few updates; what the probe passed to Newton meanwhile.
  std::vector<int> Updates(FakeWorld& world, int count = 3) {
    // Clearing first leaves out the calls made by GameSets or by earlier updates. With three
    // updates per run, a single entry in the result shows that a count already in place is not
    // sent again.
    world.threadCalls.clear();
    for (int i = 0; i < count; ++i) BeforeUpdate(*core_, world.Handle(), nullptr);
    return world.threadCalls;
  }
  int32_t Applied() const { return core_->setup.Applied().appliedThreads; }

  std::unique_ptr<NewtonProbeCore> core_ = std::make_unique<NewtonProbeCore>();
  FakeWorld world_;
};

using Calls = std::vector<int>;

// The only call is the one the game makes itself. The updates after it want 3, find 3 already
// applied and stay silent.
TEST_F(NewtonThreadSchedule, WithoutStepsOrOverrideNewtonIsLeftAlone) {
  Start(0);
  EXPECT_EQ(Updates(world_), Calls{});
  GameSets(world_, 3);
  EXPECT_EQ(world_.threadCalls, Calls{3});
  EXPECT_EQ(Updates(world_), Calls{});
  EXPECT_EQ(world_.threads, 3);
}

// The setter call already delivered 4 in place of 2, so the updates find the wanted count in
// place. The request of 2 is still recorded separately from the 4 that was applied.
TEST_F(NewtonThreadSchedule, TheOverrideHoldsAfterTheSetterApplied) {
  Start(4);
  GameSets(world_, 2);
  EXPECT_EQ(world_.threadCalls, Calls{4});
  EXPECT_EQ(Updates(world_), Calls{});
  EXPECT_EQ(world_.threads, 4);
  EXPECT_EQ(core_->setup.Applied().requestedThreads, 2);
  EXPECT_EQ(Applied(), 4);
}

// With no setter call to carry the override, the first of the three updates has to send it. That
// call comes from the probe, so the game's request stays at -2.
TEST_F(NewtonThreadSchedule, TheOverrideWithoutAGameCallIsAppliedAtTheFirstUpdate) {
  Start(4);
  EXPECT_EQ(Updates(world_), Calls{4});
  EXPECT_EQ(core_->setup.Applied().requestedThreads, -2);
  EXPECT_EQ(Applied(), 4);
}

// The game's 3 has to be remembered while the step holds 2, because no further setter call arrives
// to restore it.
TEST_F(NewtonThreadSchedule, AStepOnceThenBackToTheGamesRequest) {
  Start(0);
  GameSets(world_, 3);
  core_->setup.SetStepThreads(2);
  EXPECT_EQ(Updates(world_), Calls{2});
  EXPECT_EQ(Applied(), 2);
  core_->setup.SetStepThreads(0);
  EXPECT_EQ(Updates(world_), Calls{3});
  EXPECT_EQ(Applied(), 3);
}

// The step hides the override without erasing it: its end leads back to 4 and not to the 3 the
// game asked for.
TEST_F(NewtonThreadSchedule, AStepThenBackToTheOverride) {
  Start(4);
  GameSets(world_, 3);
  core_->setup.SetStepThreads(2);
  EXPECT_EQ(Updates(world_), Calls{2});
  core_->setup.SetStepThreads(0);
  EXPECT_EQ(Updates(world_), Calls{4});
  EXPECT_EQ(world_.threads, 4);
}

// The world's count of 1 must be saved before the first step changes it, and the second step must
// not save over it. Otherwise the steps would end at 2, the first step's count, instead of 1.
TEST_F(NewtonThreadSchedule, WithoutAGameRequestAStepEndsAtTheWorldsOwnCount) {
  Start(0);
  world_.threads = 1;
  core_->setup.SetStepThreads(2);
  EXPECT_EQ(Updates(world_), Calls{2});
  core_->setup.SetStepThreads(3);
  EXPECT_EQ(Updates(world_), Calls{3});
  core_->setup.SetStepThreads(0);
  EXPECT_EQ(Updates(world_), Calls{1});
  EXPECT_EQ(Updates(world_), Calls{});
}

TEST_F(NewtonThreadSchedule, AGameRequestDuringAStepIsUndoneUntilTheStepEnds) {
  Start(0);
  GameSets(world_, 3);
  core_->setup.SetStepThreads(2);
  EXPECT_EQ(Updates(world_), Calls{2});
  // The 5 reaches Newton at once, as a step does not hold back the setter. The next update puts 2
  // back, yet the 5 is kept as the latest request and takes effect when the step ends.
  GameSets(world_, 5);
  EXPECT_EQ(Updates(world_), Calls{2});
  core_->setup.SetStepThreads(0);
  EXPECT_EQ(Updates(world_), Calls{5});
}

// When there is no setter to call, the applied count must stay at -2 too, so the record does not
// claim a value Newton never received.
TEST_F(NewtonThreadSchedule, WithoutTheOriginalSetterNothingIsCalled) {
  Start(4);
  core_->api.setThreadsCount = nullptr;
  core_->setup.SetStepThreads(2);
  EXPECT_EQ(Updates(world_), Calls{});
  EXPECT_EQ(Applied(), -2);
}

// Original counts belong to their world: the second one returns to its own 6, not to the 1 saved
// for the first.
TEST_F(NewtonThreadSchedule, ANewWorldGetsTheStepsCountAndKeepsItsOwnAfterwards) {
  Start(0);
  world_.threads = 1;
  core_->setup.SetStepThreads(2);
  EXPECT_EQ(Updates(world_), Calls{2});
  FakeWorld next;
  next.threads = 6;
  EXPECT_EQ(Updates(next), Calls{2});
  core_->setup.SetStepThreads(0);
  EXPECT_EQ(Updates(next), Calls{6});
}

// A request is also tied to the world it was made for. The second world has neither step, override
// nor request, so its count of 1 is left alone.
TEST_F(NewtonThreadSchedule, TheGamesRequestForOneWorldIsNotForcedOnTheNext) {
  Start(0);
  GameSets(world_, 3);
  FakeWorld next;
  next.threads = 1;
  EXPECT_EQ(Updates(next), Calls{});
  EXPECT_EQ(next.threads, 1);
  // When the game sets up the new world itself, that stands.
  GameSets(next, 2);
  EXPECT_EQ(Updates(next), Calls{});
  EXPECT_EQ(next.threads, 2);
}

// An override, unlike a request, holds for every world. The new one gets 4 at its first update,
// while the first world had it from the setter and needs no further call.
TEST_F(NewtonThreadSchedule, TheOverrideReachesANewWorldTheGameDidNotSetUp) {
  Start(4);
  GameSets(world_, 2);
  FakeWorld next;
  next.threads = 1;
  EXPECT_EQ(Updates(next), Calls{4});
  EXPECT_EQ(Updates(world_), Calls{});
}

// Updates alternate between the worlds, so what was applied must be remembered for each.
// Remembering only the latest world would make every switch look like a change and send 2 again.
TEST_F(NewtonThreadSchedule, TwoWorldsUpdatedInTurnAreEachSetOnce) {
  Start(0);
  FakeWorld next;
  core_->setup.SetStepThreads(2);
  for (int round = 0; round < 3; ++round) {
    BeforeUpdate(*core_, world_.Handle(), nullptr);
    BeforeUpdate(*core_, next.Handle(), nullptr);
  }
  EXPECT_EQ(world_.threadCalls, Calls{2});
  EXPECT_EQ(next.threadCalls, Calls{2});
}

}  // namespace
}  // namespace tamrisk
