// The Newton probe's cells, counters, snapshots, the work after an update and
// the body census.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>

#include "probes/newton_census.h"
#include "probes/newton_counters.h"
#include "probes/newton_update.h"
#include "tests/probes/newton_fake_world.h"

namespace tamrisk {
namespace {

using namespace newton;
using testing::FakeBody;
using testing::FakeWorld;
using testing::FullFakeApi;

// Tests the Newton probe's bookkeeping against a fake world and a table of function pointers that
// can be removed one by one. A call is counted in a cell chosen by its thread; ReadCounters sums
// the cells into a snapshot, and Difference turns two snapshots into a window. BeforeUpdate and
// AfterUpdate surround a world update: the first installs the performance clock, the second adds
// the world's phase and thread ticks and reports whether a census is due. CountBodies then walks
// the world's body list for that census.
TEST(NewtonCells, MainThreadThenThreadIndexThenThreadId) {
  struct Case {
    const char* name;
    int32_t threadIndex;
    uint32_t threadId;
    uint32_t mainId;
    int cell;
  };
  // The main thread is checked first and owns cell 16. Other threads use their index modulo 16, so
  // index 47 gives 15. With a negative index the thread id is shifted right by 2 and its low four
  // bits kept: 0x1234 gives 0x48D and so 13. A main id of 0 means none is recorded, which is why
  // thread id 0 does not land in cell 16.
  const Case cases[] = {
      {"main thread with a thread index", 5, 0x1F0, 0x1F0, 16},
      {"main thread without one", kNoThreadIndex, 0x1F0, 0x1F0, 16},
      {"main thread with an index past 15", 20, 0x1F0, 0x1F0, 16},
      {"worker index 0", 0, 0x204, 0x1F0, 0},
      {"worker index 15", 15, 0x204, 0x1F0, 15},
      {"worker index 16 shares cell 0", 16, 0x204, 0x1F0, 0},
      {"worker index 17 shares cell 1", 17, 0x204, 0x1F0, 1},
      {"worker index 47", 47, 0x204, 0x1F0, 15},
      {"negative index: by thread id", -1, 0x1234, 0x1F0, 13},
      {"another negative index", -7, 0x1238, 0x1F0, 14},
      {"no index: by thread id, bits 2 to 5", kNoThreadIndex, 0x3C, 0x1F0, 15},
      {"no index: thread id past 64", kNoThreadIndex, 0x44, 0x1F0, 1},
      {"no main thread recorded: the engine-loop thread is not main", 3, 0x1F0, 0, 3},
      {"no main thread recorded, no index", kNoThreadIndex, 0x1F0, 0, 12},
      {"no main thread recorded, thread id 0", kNoThreadIndex, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CellOf(c.threadIndex, c.threadId, c.mainId), c.cell);
  }
}

TEST(NewtonCells, EachCellAndPlainCounterHasACacheLineOfItsOwn) {
  auto counters = std::make_unique<NewtonCounters>();
  // Dividing an address by 64 numbers its cache line. Consecutive numbers show that neighbouring
  // cells neither share a line, which would make threads writing different cells contend, nor
  // leave one unused.
  const auto line = [](const void* p) { return reinterpret_cast<uintptr_t>(p) / 64; };
  for (int cell = 1; cell < kCells; ++cell)
    EXPECT_EQ(line(&counters->timed[kCollide].cells[cell].calls),
              line(&counters->timed[kCollide].cells[cell - 1].calls) + 1);
  // One call writes both the count and the ticks of its cell, so these two do belong on the same
  // line.
  EXPECT_EQ(line(&counters->timed[kCollide].cells[kMainCell].ticks),
            line(&counters->timed[kCollide].cells[kMainCell].calls));
  for (int id = 1; id < kPlainCount; ++id)
    EXPECT_EQ(line(&counters->plain[id].value), line(&counters->plain[id - 1].value) + 1);
  EXPECT_NE(line(&counters->update.tinySteps), line(&counters->plain[kPlainCount - 1].value));
}

TEST(NewtonSteps, TinyBelowOneTenThousandthInSinglePrecision) {
  struct Case {
    float step;
    bool tiny;
  };
  // The comparison is strict and made in float: 0.0001f itself is not tiny, but the very next
  // float below it is. Zero and negative steps count as tiny.
  const Case cases[] = {{0.0001f, false}, {0.00009f, true},   {std::nextafter(0.0001f, 0.0f), true},
                        {0.0f, true},     {1.0f / 60, false}, {-0.01f, true}};
  for (const Case& c : cases) EXPECT_EQ(IsTinyStep(c.step), c.tiny) << c.step;
}

TEST(NewtonSnapshots, TotalsOverAllCellsMainFromCell16) {
  auto counters = std::make_unique<NewtonCounters>();
  // The arguments after the counter are the cell and the ticks. The totals include the main
  // thread: 10 + 20 + 300 + 400 = 730 ticks, of which cell 16 holds 700.
  AddTimedCall(counters->timed[kWorldRay], 0, 10);
  AddTimedCall(counters->timed[kWorldRay], 15, 20);
  AddTimedCall(counters->timed[kWorldRay], kMainCell, 300);
  AddTimedCall(counters->timed[kWorldRay], kMainCell, 400);
  AddTimedCall(counters->timed[kContact], 7, 5);
  AddPlain(counters->plain[kAutoSleepOff]);
  AddPlain(counters->plain[kAutoSleepOff]);
  // The step is stored as the bit pattern of a float, so a plain number assigned here would read
  // back as a different step.
  counters->update.lastStepBits = std::bit_cast<uint32_t>(0.02f);
  counters->update.phases[7] = 77;
  counters->update.threads[15] = 1515;
  AppliedValues applied;
  applied.solver = 1;
  BodyCensus census;
  census.serial = 4;

  const NewtonSnapshot s = ReadCounters(*counters, applied, census);
  EXPECT_EQ(s.timed[kWorldRay].calls, 4u);
  EXPECT_EQ(s.timed[kWorldRay].ticks, 730u);
  EXPECT_EQ(s.timed[kWorldRay].mainCalls, 2u);
  EXPECT_EQ(s.timed[kWorldRay].mainTicks, 700u);
  EXPECT_EQ(s.timed[kContact].calls, 1u);
  EXPECT_EQ(s.timed[kContact].mainCalls, 0u);
  EXPECT_EQ(s.timed[kAabbQuery].calls, 0u);
  EXPECT_EQ(s.plain[kAutoSleepOff], 2u);
  EXPECT_EQ(s.plain[kAutoSleepOn], 0u);
  EXPECT_EQ(s.lastStep, 0.02f);
  EXPECT_EQ(s.phases[7], 77u);
  EXPECT_EQ(s.threads[15], 1515u);
  EXPECT_EQ(s.applied.solver, 1);
  EXPECT_EQ(s.census.serial, 4u);
}

TEST(NewtonSnapshots, DifferencesOfCountersButLastStepAppliedAndCensusAsNow) {
  NewtonSnapshot before, now;
  // The four values are calls, ticks, and the main thread's share of each; every one is subtracted
  // separately, as in 1600 - 1000 = 600 ticks.
  before.timed[kUpdate] = {10, 1000, 8, 800};
  now.timed[kUpdate] = {15, 1600, 12, 1300};
  before.tinySteps = 3;
  now.tinySteps = 5;
  before.lastStep = 0.5f;
  now.lastStep = 0.25f;
  before.phases[2] = 40;
  now.phases[2] = 100;
  before.threads[9] = 7;
  now.threads[9] = 9;
  before.plain[kDestroyBody] = 4;
  now.plain[kDestroyBody] = 6;
  before.applied.appliedThreads = 2;
  now.applied.appliedThreads = 4;
  before.census.serial = 1;
  before.census.bodies = 10;
  now.census.serial = 2;
  now.census.bodies = 12;

  const NewtonSnapshot d = Difference(now, before);
  EXPECT_EQ(d.timed[kUpdate].calls, 5u);
  EXPECT_EQ(d.timed[kUpdate].ticks, 600u);
  EXPECT_EQ(d.timed[kUpdate].mainCalls, 4u);
  EXPECT_EQ(d.timed[kUpdate].mainTicks, 500u);
  EXPECT_EQ(d.tinySteps, 2u);
  // The last step is a state and not a sum: subtracting would give 0.25 - 0.5 = -0.25, which no
  // update ever used. The applied values and the census are passed through for the same reason.
  EXPECT_EQ(d.lastStep, 0.25f);
  EXPECT_EQ(d.phases[2], 60u);
  EXPECT_EQ(d.threads[9], 2u);
  EXPECT_EQ(d.plain[kDestroyBody], 2u);
  EXPECT_EQ(d.applied.appliedThreads, 4);
  EXPECT_EQ(d.census.serial, 2u);
  EXPECT_EQ(d.census.bodies, 12);
}

class NewtonUpdateWork : public ::testing::Test {
 protected:
  void SetUp() override { core_->api = FullFakeApi(); }
  static unsigned Clock() { return 42; }

  std::unique_ptr<NewtonProbeCore> core_ = std::make_unique<NewtonProbeCore>();
  FakeWorld world_;
};

TEST_F(NewtonUpdateWork, AddsPhasesAndAtMostSixteenThreadSums) {
  for (unsigned i = 0; i < 8; ++i) world_.phaseTicks[i] = 100 + i;
  world_.phaseTicks[3] = 0xFFFFFFFFu;  // u32 ticks add up in 64 bits
  world_.threads = 20;
  for (unsigned i = 0; i < 20; ++i) world_.threadTicks.push_back(1000 + i);

  AfterUpdate(*core_, world_.Handle(), 1.0f / 60);
  AfterUpdate(*core_, world_.Handle(), 1.0f / 60);
  // Each update's ticks are added whole, so after two updates phase 7 holds 2 x 107 = 214.
  const NewtonSnapshot s = ReadCounters(core_->counters, {}, {});
  EXPECT_EQ(s.phases[0], 200u);
  EXPECT_EQ(s.phases[7], 214u);
  EXPECT_EQ(s.phases[3], 2ull * 0xFFFFFFFFu);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(s.threads[i], 2u * (1000 + i)) << i;
  // The limit applies to the reads as well as to the sums: the world has 20 threads, yet each of
  // the two updates asks only for indices 0 to 15, 32 reads in all.
  for (unsigned index : world_.threadReads) EXPECT_LT(index, 16u);
  EXPECT_EQ(world_.threadReads.size(), 32u);
}

TEST_F(NewtonUpdateWork, ThreadSumsFollowTheWorldsCount) {
  world_.threads = 3;
  // There is one value more than the world has threads; the fourth must stay unread because the
  // count comes from the world.
  world_.threadTicks = {5, 6, 7, 8};
  AfterUpdate(*core_, world_.Handle(), 0.01f);
  const NewtonSnapshot s = ReadCounters(core_->counters, {}, {});
  EXPECT_EQ(s.threads[2], 7u);
  EXPECT_EQ(s.threads[3], 0u);
}

TEST_F(NewtonUpdateWork, MissingExportsLeaveTheSumsAtZero) {
  world_.phaseTicks[0] = 9;
  world_.threadTicks = {9};
  struct Case {
    const char* name;
    void (*remove)(NewtonReadApi&);
    bool phases, threads;
  };
  const Case cases[] = {
      {"no performance ticks", [](NewtonReadApi& a) { a.readPerformanceTicks = nullptr; }, false, true},
      {"no thread ticks", [](NewtonReadApi& a) { a.readThreadPerformanceTicks = nullptr; }, true, false},
      {"no thread count", [](NewtonReadApi& a) { a.getThreadsCount = nullptr; }, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own core, since the counters keep adding up and would carry ticks over
    // from the case before.
    auto core = std::make_unique<NewtonProbeCore>();
    core->api = FullFakeApi();
    c.remove(core->api);
    AfterUpdate(*core, world_.Handle(), 0.01f);
    const NewtonSnapshot s = ReadCounters(core->counters, {}, {});
    EXPECT_EQ(s.phases[0], c.phases ? 9u : 0u);
    EXPECT_EQ(s.threads[0], c.threads ? 9u : 0u);
  }
}

TEST_F(NewtonUpdateWork, TinyStepsAndTheLastStep) {
  // Only 0.00009 and 0 are tiny. The last step is whatever came in the final call, here 1/30.
  for (float step : {0.0001f, 0.00009f, 0.0f, 1.0f / 30}) AfterUpdate(*core_, world_.Handle(), step);
  const NewtonSnapshot s = ReadCounters(core_->counters, {}, {});
  EXPECT_EQ(s.tinySteps, 2u);
  EXPECT_EQ(s.lastStep, 1.0f / 30);
}

TEST_F(NewtonUpdateWork, ACensusRequestIsTakenByOneUpdate) {
  EXPECT_FALSE(AfterUpdate(*core_, world_.Handle(), 0.01f));
  // AfterUpdate clears the request as it reports it, so one request leads to one census and the
  // next update returns false again.
  core_->censusRequested = true;
  EXPECT_TRUE(AfterUpdate(*core_, world_.Handle(), 0.01f));
  EXPECT_FALSE(AfterUpdate(*core_, world_.Handle(), 0.01f));
}

TEST_F(NewtonUpdateWork, ThePerformanceClockIsSetOncePerNewWorld) {
  FakeWorld other;
  // Only the most recent world is remembered. Repeating a world sets nothing, but coming back to
  // the first one after the other sets its clock again, which makes 2 sets for it and 1 for the
  // other.
  BeforeUpdate(*core_, world_.Handle(), &Clock);
  BeforeUpdate(*core_, world_.Handle(), &Clock);
  BeforeUpdate(*core_, other.Handle(), &Clock);
  BeforeUpdate(*core_, other.Handle(), &Clock);
  BeforeUpdate(*core_, world_.Handle(), &Clock);
  EXPECT_EQ(world_.clockSets, 2);
  EXPECT_EQ(other.clockSets, 1);
  ASSERT_NE(world_.clock, nullptr);
  EXPECT_EQ(world_.clock(), 42u);

  // Without this export the call must pass over the new world quietly and not go through a null
  // pointer.
  core_->api.setPerformanceClock = nullptr;
  FakeWorld third;
  BeforeUpdate(*core_, third.Handle(), &Clock);
  EXPECT_EQ(third.clockSets, 0);
}

// --- Census ---

class NewtonCensus : public ::testing::Test {
 protected:
  void SetUp() override {
    world_.threads = 2;
    world_.bodyCount = 7;
    world_.constraintCount = 3;
    // Each row is mass, frozen state, sleep state and auto-sleep. The states of the three bodies
    // without a positive mass must not show up in any count.
    world_.bodies = {
        {0, 0, 0, 1},   // static
        {0, 1, 1, 0},   // static, though frozen, asleep and without auto-sleep
        {-1, 1, 0, 1},  // a negative mass is no dynamic body either
        {2, 0, 0, 1},   // dynamic
        {2, 1, 0, 1},   // frozen
        {5, 0, 1, 0},   // sleeping, auto-sleep off
        {1, 3, 2, 0},   // frozen, sleeping, auto-sleep off: any non-zero state counts
    };
  }
  // The second argument is the result expected from CountBodies, so cases in which no census can
  // be taken use this helper as well.
  BodyCensus Count(const NewtonReadApi& api, bool expected = true) {
    BodyCensus census;
    EXPECT_EQ(CountBodies(api, world_.Handle(), census), expected);
    return census;
  }

  FakeWorld world_;
};

TEST_F(NewtonCensus, MassDecidesStaticOrDynamicThenStatesOfDynamicBodies) {
  const BodyCensus c = Count(FullFakeApi());
  EXPECT_EQ(c.threads, 2);
  EXPECT_EQ(c.bodies, 7);
  EXPECT_EQ(c.constraints, 3);
  EXPECT_EQ(c.staticBodies, 3);
  EXPECT_EQ(c.dynamicBodies, 4);
  // The rows with masses 2 and 1 that have a frozen state make 2; the frozen bodies without a
  // positive mass are left out.
  EXPECT_EQ(c.dynamicFrozen, 2);
  EXPECT_EQ(c.dynamicSleeping, 2);
  EXPECT_EQ(c.dynamicAutoSleepOff, 2);
}

TEST_F(NewtonCensus, MissingExportsGiveMinusOneOrNoCountOrNoCensus) {
  struct Case {
    const char* name;
    void (*remove)(NewtonReadApi&);
    bool taken;
    BodyCensus expected;  // serial and duration unused
  };
  // After serial and duration the expected values are threads, bodies, constraints, static,
  // dynamic, frozen, sleeping and auto-sleep off. A missing total becomes -1, telling it from a
  // real 0, and a missing state leaves its count at 0. The first body, the next body and the mass
  // are needed for the walk itself, so without one of them there is no census. The walk does not
  // depend on the reported body count.
  const Case cases[] = {
      {"no thread count", [](NewtonReadApi& a) { a.getThreadsCount = nullptr; }, true, {0, 0, -1, 7, 3, 3, 4, 2, 2, 2}},
      {"no body count", [](NewtonReadApi& a) { a.getBodyCount = nullptr; }, true, {0, 0, 2, -1, 3, 3, 4, 2, 2, 2}},
      {"no constraint count",
       [](NewtonReadApi& a) { a.getConstraintCount = nullptr; },
       true,
       {0, 0, 2, 7, -1, 3, 4, 2, 2, 2}},
      {"no freeze state", [](NewtonReadApi& a) { a.getFreezeState = nullptr; }, true, {0, 0, 2, 7, 3, 3, 4, 0, 2, 2}},
      {"no sleep state", [](NewtonReadApi& a) { a.getSleepState = nullptr; }, true, {0, 0, 2, 7, 3, 3, 4, 2, 0, 2}},
      {"no auto-sleep", [](NewtonReadApi& a) { a.getAutoSleep = nullptr; }, true, {0, 0, 2, 7, 3, 3, 4, 2, 2, 0}},
      {"no first body", [](NewtonReadApi& a) { a.getFirstBody = nullptr; }, false, {}},
      {"no next body", [](NewtonReadApi& a) { a.getNextBody = nullptr; }, false, {}},
      {"no mass matrix", [](NewtonReadApi& a) { a.getMassMatrix = nullptr; }, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewtonReadApi api = FullFakeApi();
    c.remove(api);
    const BodyCensus got = Count(api, c.taken);
    EXPECT_EQ(got.threads, c.expected.threads);
    EXPECT_EQ(got.bodies, c.expected.bodies);
    EXPECT_EQ(got.constraints, c.expected.constraints);
    EXPECT_EQ(got.staticBodies, c.expected.staticBodies);
    EXPECT_EQ(got.dynamicBodies, c.expected.dynamicBodies);
    EXPECT_EQ(got.dynamicFrozen, c.expected.dynamicFrozen);
    EXPECT_EQ(got.dynamicSleeping, c.expected.dynamicSleeping);
    EXPECT_EQ(got.dynamicAutoSleepOff, c.expected.dynamicAutoSleepOff);
  }
}

TEST_F(NewtonCensus, AnEmptyWorld) {
  world_.bodies.clear();
  const BodyCensus c = Count(FullFakeApi());
  EXPECT_EQ(c.staticBodies + c.dynamicBodies, 0);
  // The walk ends at the missing first body, before asking for a next one.
  EXPECT_EQ(world_.nextBodyCalls, 0u);
}

TEST_F(NewtonCensus, StopsAfter200000Bodies) {
  world_.bodies.assign(kCensusBodyLimit + 5, FakeBody{1, 0, 0, 1});
  world_.bodies[kCensusBodyLimit - 1].frozen = 1;  // the last one walked
  world_.bodies[kCensusBodyLimit].frozen = 1;      // the first one left out
  const BodyCensus c = Count(FullFakeApi());
  EXPECT_EQ(c.dynamicBodies, kCensusBodyLimit);
  EXPECT_EQ(c.dynamicFrozen, 1);
  // Walking n bodies takes n - 1 steps to a next body: none is asked for after the last body
  // counted.
  EXPECT_EQ(world_.nextBodyCalls, static_cast<uint64_t>(kCensusBodyLimit - 1));

  // A world of exactly the limit is still counted completely, which guards against stopping one
  // body early.
  world_.bodies.resize(kCensusBodyLimit);
  world_.nextBodyCalls = 0;
  EXPECT_EQ(Count(FullFakeApi()).dynamicBodies, kCensusBodyLimit);
}

}  // namespace
}  // namespace tamrisk
