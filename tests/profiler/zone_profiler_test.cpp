/*
 * Drives the zone profiler with begins and ends at chosen tick counts on a simulated main thread
 * and a worker, then checks the nodes, frame records, phases, hooks and counters that result. Each
 * thread has its own zone stack, while nodes are shared and keep main and other thread statistics
 * apart. The first EngineLoop makes its thread the main one, and from then on the end of that zone
 * commits a frame record to the ring, unless the pass was idle. One tick counts as one microsecond
 * here, so tick differences can be compared with microsecond values directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/profiler/profiler_fixture.h"

namespace tamrisk::testing {
namespace {

using ZoneProfilerTest = ProfilerFixture;

// A setting of 0 means the full 64 levels, 1 is raised to 2, and anything above 64 is cut to 64,
// the size of the zone stack.
TEST_F(ZoneProfilerTest, DepthLimitMapping) {
  const std::pair<uint32_t, uint32_t> cases[] = {{0, 64}, {1, 2}, {2, 2}, {10, 10}, {64, 64}, {65, 64}, {1000, 64}};
  for (auto [setting, limit] : cases) {
    profiler_->SetDepthLimit(setting);
    EXPECT_EQ(profiler_->DepthLimit(), limit) << "ZoneDepth " << setting;
  }
}

// The frame runs from 1000 to 1100. Its direct children take 20 and 30 ticks, which leaves 50
// exclusive. GameLoop keeps 20 - 8 = 12, because UpdatePhysics is charged to its direct parent
// only.
TEST_F(ZoneProfilerTest, TimesNestedZonesAndFillsTheFrame) {
  Begin("EngineLoop", 1000);
  Begin("GameLoop", 1010);
  Begin("UpdatePhysics", 1012);
  End("UpdatePhysics", 1020);
  End("GameLoop", 1030);
  Begin("RenderAll", 1040);
  End("RenderAll", 1070);
  End("EngineLoop", 1100);

  const ZoneNodeView frame = View(NodeOf({"EngineLoop"}));
  EXPECT_EQ(frame.main.calls, 1u);
  EXPECT_EQ(frame.main.inclusive, 100u);
  EXPECT_EQ(frame.main.exclusive, 50u);
  EXPECT_EQ(frame.main.maximum, 100u);
  EXPECT_EQ(frame.main.histogram[7], 1u);  // 100 µs lies in [64, 128)
  EXPECT_EQ(frame.depth, 0);
  EXPECT_EQ(frame.parent, -1);

  const ZoneNodeView tick = View(NodeOf({"EngineLoop", "GameLoop"}));
  EXPECT_EQ(tick.main.inclusive, 20u);
  EXPECT_EQ(tick.main.exclusive, 12u);
  EXPECT_EQ(tick.depth, 1);
  EXPECT_EQ(View(NodeOf({"EngineLoop", "GameLoop", "UpdatePhysics"})).main.inclusive, 8u);
  EXPECT_EQ(View(NodeOf({"EngineLoop", "RenderAll"})).main.inclusive, 30u);
  EXPECT_EQ(tick.other.calls, 0u);

  FrameRecord record;
  ASSERT_EQ(frames_->Ring().Pop(&record, 1), 1u);
  EXPECT_EQ(record.begin, 1000u);
  EXPECT_EQ(record.end, 1100u);
  // Column times are indexed as in FrameColumnIndex: 0 is GameLoop and 3 is RenderAll.
  EXPECT_EQ(record.zoneTime[0], 20u);
  EXPECT_EQ(record.zoneTime[3], 30u);
  EXPECT_EQ(record.ticks, 1u);
  EXPECT_EQ(record.rendered, 1u);
  EXPECT_EQ(record.engineExclusive, 50u);

  const ZoneCountersSnapshot counters = profiler_->ReadZoneCounters();
  EXPECT_EQ(counters.zonePairs, 4u);
  EXPECT_EQ(counters.nodeCount, 4u);
  EXPECT_EQ(counters.mainThreadId, kMain);
  EXPECT_EQ(counters.unmatched + counters.repaired + counters.overflow, 0u);

  TrackedSample samples[8];
  const size_t count = profiler_->ReadTrackedSamples(samples, 8);
  ASSERT_EQ(count, 4u) << "UpdatePhysics, GameLoop, RenderAll, EngineLoop are tracked";
  // Samples are written when a zone ends, so children come before their parents: index 1 is
  // GameLoop and index 3 is EngineLoop.
  EXPECT_EQ(samples[1].node, static_cast<uint32_t>(NodeOf({"EngineLoop", "GameLoop"})));
  EXPECT_EQ(samples[1].micros, 20u);
  EXPECT_EQ(samples[3].micros, 100u);
}

TEST_F(ZoneProfilerTest, HookCostIsRemovedAtEveryLevel) {
  hookCost_ = 3;
  Begin("EngineLoop", 1000);  // starts at 1003
  Begin("GameLoop", 1010);    // starts at 1013; 3 ticks of overhead in the frame
  End("GameLoop", 1030);      // 17 ticks; 3 more of overhead
  End("EngineLoop", 1100);    // 97 - 6 = 91

  EXPECT_EQ(View(NodeOf({"EngineLoop", "GameLoop"})).main.inclusive, 17u);
  const ZoneNodeView frame = View(NodeOf({"EngineLoop"}));
  EXPECT_EQ(frame.main.inclusive, 91u);
  EXPECT_EQ(frame.main.exclusive, 74u);
  // Four hook calls at 3 ticks each.
  EXPECT_EQ(profiler_->ReadZoneCounters().probeTicks, 12u);

  FrameRecord record;
  ASSERT_EQ(frames_->Ring().Pop(&record, 1), 1u);
  // Only the begin and end of GameLoop lie inside the frame's measured time, so the frame's
  // overhead is 6 and not 12.
  EXPECT_EQ(record.overhead, 6u);
}

TEST_F(ZoneProfilerTest, EndDeeperInTheStackRepairsUpToFourLevels) {
  Begin("A", 10, kWorker);
  Begin("B", 20, kWorker);
  Begin("C", 30, kWorker);
  // B and C are still open above A. Both are closed at 50 as well, so C gets 50 - 30 = 20 ticks,
  // and the two forced closes count as repairs.
  End("A", 50, kWorker);
  EXPECT_EQ(workerStack_.depth, 0u);
  EXPECT_EQ(profiler_->ReadZoneCounters().repaired, 2u);
  EXPECT_EQ(View(NodeOf({"A"})).other.inclusive, 40u);
  EXPECT_EQ(View(NodeOf({"A", "B", "C"})).other.inclusive, 20u);

  const char* names[] = {"Z0", "Z1", "Z2", "Z3", "Z4"};
  Begin("A", 100, kWorker);
  for (const char* name : names) Begin(name, 110, kWorker);
  End("A", 200, kWorker);  // five zones above it: beyond the four levels searched
  EXPECT_EQ(workerStack_.depth, 6u) << "an end more than four levels down closes nothing";
  EXPECT_EQ(profiler_->ReadZoneCounters().unmatched, 1u);
  EXPECT_EQ(profiler_->ReadZoneCounters().repaired, 2u);

  End("Z1", 210, kWorker);  // three levels below the top
  EXPECT_EQ(workerStack_.depth, 2u);
  // Z4, Z3 and Z2 were closed on the way to Z1, which adds three to the earlier two. Z1 itself
  // ended normally, and A and Z0 stay open.
  EXPECT_EQ(profiler_->ReadZoneCounters().repaired, 5u);
}

TEST_F(ZoneProfilerTest, SixZonesAboveIsUnmatched) {
  Begin("A", 10, kWorker);
  const char* names[] = {"Z0", "Z1", "Z2", "Z3", "Z4", "Z5"};
  for (const char* name : names) Begin(name, 20, kWorker);
  End("A", 30, kWorker);
  // A search that fails must leave the stack whole. A and the six zones above it are still open,
  // and none was closed while searching.
  EXPECT_EQ(workerStack_.depth, 7u);
  EXPECT_EQ(profiler_->ReadZoneCounters().unmatched, 1u);
  EXPECT_EQ(profiler_->ReadZoneCounters().repaired, 0u);
}

// Three ways for an end to find no partner: an empty stack, a null name, and a name that is not
// open. None of them may close the zone that is open.
TEST_F(ZoneProfilerTest, UnmatchedEndsAreCountedAndIgnored) {
  End("A", 10, kWorker);  // empty stack
  Begin("A", 20, kWorker);
  End(nullptr, 30, kWorker);
  End("B", 40, kWorker);
  EXPECT_EQ(profiler_->ReadZoneCounters().unmatched, 3u);
  EXPECT_EQ(workerStack_.depth, 1u);
  Begin(nullptr, 50, kWorker);  // a null name is passed on untouched
  EXPECT_EQ(workerStack_.depth, 1u);
}

TEST_F(ZoneProfilerTest, SameNameByHashWhenThePointerDiffers) {
  // The string has its own storage, so its address differs from the literal's and only the name
  // hash can match the end to the begin.
  const std::string copy = "A";
  Begin("A", 10, kWorker);
  End(copy.c_str(), 30, kWorker);
  EXPECT_EQ(workerStack_.depth, 0u);
  EXPECT_EQ(View(NodeOf({"A"})).other.inclusive, 20u);
}

// A pass of EngineLoop with no zone inside is idle. Its time is kept aside and goes to the next
// real frame as spin count and spin time.
TEST_F(ZoneProfilerTest, IdleLoopPassIsNotAFrame) {
  Begin("EngineLoop", 1000);
  End("EngineLoop", 1004);
  Begin("EngineLoop", 1010);
  End("EngineLoop", 1016);

  const ZoneCountersSnapshot counters = profiler_->ReadZoneCounters();
  EXPECT_EQ(counters.idlePasses, 2u);
  // 4 ticks from the first pass and 6 from the second.
  EXPECT_EQ(counters.idleTicks, 10u);
  EXPECT_EQ(View(NodeOf({"EngineLoop"})).main.calls, 0u) << "idle passes add nothing to the frame zone's node";
  TrackedSample sample;
  EXPECT_EQ(profiler_->ReadTrackedSamples(&sample, 1), 0u);
  FrameRecord record;
  EXPECT_EQ(frames_->Ring().Pop(&record, 1), 0u);

  Begin("EngineLoop", 1020);
  Begin("OnDraw", 1021);
  End("OnDraw", 1025);
  End("EngineLoop", 1030);
  ASSERT_EQ(frames_->Ring().Pop(&record, 1), 1u);
  // The two idle passes are handed over here. The frame's own time starts at 1020 and does not
  // include them.
  EXPECT_EQ(record.spinCount, 2u);
  EXPECT_EQ(record.spinTime, 10u);
  EXPECT_EQ(record.zoneTime[2], 4u);
  EXPECT_EQ(View(NodeOf({"EngineLoop"})).main.calls, 1u);
}

TEST_F(ZoneProfilerTest, DepthLimitRefusesAndAbsorbsTheMatchingEnd) {
  profiler_->SetDepthLimit(2);
  Begin("EngineLoop", 1000);
  Begin("GameLoop", 1001);
  Begin("UpdatePhysics", 1002);  // refused: depth 2 reached
  EXPECT_EQ(mainStack_.skipped, 1u);
  // A refused begin leaves no stack entry, only a count of skipped zones. The matching end takes
  // that count down first. Without this it would be searched for on the stack and counted as
  // unmatched.
  End("UpdatePhysics", 1003);
  EXPECT_EQ(mainStack_.skipped, 0u);
  End("GameLoop", 1005);
  End("EngineLoop", 1010);
  const ZoneCountersSnapshot counters = profiler_->ReadZoneCounters();
  // A refusal by a limit set lower than 64 is counted apart from a stack that is really full.
  EXPECT_EQ(counters.belowDepthLimit, 1u);
  EXPECT_EQ(counters.overflow, 0u);
  EXPECT_EQ(NodeOf({"EngineLoop", "GameLoop", "UpdatePhysics"}), -1);
  // Still 1005 - 1001: the refused zone neither shortens nor closes its parent.
  EXPECT_EQ(View(NodeOf({"EngineLoop", "GameLoop"})).main.inclusive, 4u);
}

TEST_F(ZoneProfilerTest, SixtyFifthZoneOverflows) {
  std::vector<std::string> names;
  // All names are built before the first begin, so the vector no longer grows and moves strings
  // whose pointers were passed on.
  for (int i = 0; i < 65; ++i) names.push_back("Z" + std::to_string(i));
  for (const std::string& name : names) Begin(name.c_str(), 10, kWorker);
  EXPECT_EQ(workerStack_.depth, 64u);
  EXPECT_EQ(workerStack_.skipped, 1u);
  const ZoneCountersSnapshot counters = profiler_->ReadZoneCounters();
  EXPECT_EQ(counters.overflow, 1u);
  EXPECT_EQ(counters.belowDepthLimit, 0u) << "only the main thread counts refusals below 64";
}

TEST_F(ZoneProfilerTest, FirstEngineLoopChoosesTheMainThreadAndDropsItsOpenZones) {
  uint32_t censusMain = 0;
  profiler_->SetCensusTargets(nullptr, &censusMain);
  Begin("Startup", 10);
  EXPECT_EQ(profiler_->MainThreadId(), 0u);
  Begin("EngineLoop", 20);
  EXPECT_EQ(profiler_->MainThreadId(), kMain);
  EXPECT_EQ(censusMain, kMain);
  // Startup was opened before the thread was known to be the main one. It is dropped from the
  // stack without being closed, so EngineLoop sits at depth 0 and the later end of Startup finds
  // no partner.
  EXPECT_EQ(mainStack_.depth, 1u);
  End("EngineLoop", 30);
  End("Startup", 40);
  EXPECT_EQ(profiler_->ReadZoneCounters().unmatched, 1u);

  Begin("EngineLoop", 50, kWorker);  // a later EngineLoop elsewhere changes nothing
  EXPECT_EQ(profiler_->MainThreadId(), kMain);
  uint32_t later = 0;
  profiler_->SetCensusTargets(nullptr, &later);
  EXPECT_EQ(later, kMain) << "a known main thread is written into a new target at once";
}

TEST_F(ZoneProfilerTest, FrameZoneBeginClosesZonesLeftOpen) {
  static const char* const kEngineLoop = "EngineLoop";  // the engine passes one pointer each time
  Begin(kEngineLoop, 1000);
  Begin("GameLoop", 1010);
  // A frame zone that begins again first closes everything open at that moment: GameLoop gets 1050
  // - 1010 = 40 ticks and the old frame 50. The old frame is committed with 1050 as its end, then
  // the new one is pushed as the only entry.
  Begin(kEngineLoop, 1050);  // the previous frame never ended
  EXPECT_EQ(mainStack_.depth, 1u);
  EXPECT_EQ(View(NodeOf({"EngineLoop", "GameLoop"})).main.inclusive, 40u);
  EXPECT_EQ(View(NodeOf({"EngineLoop"})).main.inclusive, 50u);
  FrameRecord record;
  ASSERT_EQ(frames_->Ring().Pop(&record, 1), 1u);
  EXPECT_EQ(record.end, 1050u);
}

TEST_F(ZoneProfilerTest, PhasesFollowTheMainThread) {
  // 99 is not a phase code, so the first comparison below fails unless the profiler really writes
  // to the target.
  uint8_t censusPhase = 99;
  profiler_->SetCensusTargets(&censusPhase, nullptr);
  struct Step {
    bool begin;
    const char* name;
    uint8_t phase;
  };
  // Zones without a phase of their own, such as UpdatePhysics, keep the one around them. An end
  // brings back the phase of the enclosing zone, so ShadowCallback falls back to render and not to
  // engine.
  const Step steps[] = {
      {true, "EngineLoop", kPhaseEngine},   {true, "GameLoop", kPhaseTick},
      {true, "UpdatePhysics", kPhaseTick},  {false, "UpdatePhysics", kPhaseTick},
      {false, "GameLoop", kPhaseEngine},    {true, "Message_VariableUpdate", kPhaseVariable},
      {false, "Message_VariableUpdate", kPhaseEngine}, {true, "OnDraw", kPhaseDraw},
      {false, "OnDraw", kPhaseEngine},      {true, "RenderAll", kPhaseRender},
      {true, "RenderWorld", kPhaseRender},  {true, "ShadowCallback", kPhaseCallback},
      {false, "ShadowCallback", kPhaseRender}, {false, "RenderWorld", kPhaseRender},
      {false, "RenderAll", kPhaseEngine},   {true, "SwapBuffers", kPhasePresent},
      {false, "SwapBuffers", kPhaseEngine}, {false, "EngineLoop", kPhaseOutside},
  };
  uint64_t t = 1000;
  for (const Step& step : steps) {
    t += 5;
    if (step.begin)
      Begin(step.name, t);
    else
      End(step.name, t);
    EXPECT_EQ(profiler_->GetPhase(), step.phase) << (step.begin ? "begin " : "end ") << step.name;
    EXPECT_EQ(censusPhase, step.phase);
  }
  Begin("ShadowCallback", t + 5);  // outside the render pass: no phase change
  EXPECT_EQ(profiler_->GetPhase(), kPhaseOutside);
}

// A zone counts as in the tick while GameLoop is open. The current zone is the node of the
// innermost open zone and steps back to the parent at each end, down to -1 on an empty stack.
TEST_F(ZoneProfilerTest, InTickAndCurrentZoneOnTheMainThread) {
  Begin("EngineLoop", 1000);
  EXPECT_FALSE(profiler_->InTick());
  Begin("GameLoop", 1001);
  EXPECT_TRUE(profiler_->InTick());
  Begin("UpdatePhysics", 1002);
  EXPECT_EQ(profiler_->CurrentMainZone(), NodeOf({"EngineLoop", "GameLoop", "UpdatePhysics"}));
  End("UpdatePhysics", 1003);
  EXPECT_EQ(profiler_->CurrentMainZone(), NodeOf({"EngineLoop", "GameLoop"}));
  End("GameLoop", 1004);
  EXPECT_FALSE(profiler_->InTick());
  End("EngineLoop", 1005);
  EXPECT_EQ(profiler_->CurrentMainZone(), -1);
}

namespace hooks {
// The hooks take no context argument, so they record into globals. These outlive a single test,
// and SetUp below has to clear them.
bool endOfTickResult = false;
int endOfTickCalls = 0;
std::vector<bool> renderAllCalls;
int setupEnds = 0;
std::vector<std::pair<uint32_t, bool>> observed;
// The result decides what happens after a tick: on true, the time that follows goes to the
// variable column until the next phase zone begins or the frame ends.
bool EndOfTick() {
  ++endOfTickCalls;
  return endOfTickResult;
}
void RenderAll(bool begin) { renderAllCalls.push_back(begin); }
void SetupEnd() { ++setupEnds; }
void Observe(uint32_t node, bool begin) { observed.emplace_back(node, begin); }
}  // namespace hooks

class ZoneProfilerHooksTest : public ProfilerFixture {
 protected:
  void SetUp() override {
    // The base fixture is set up first, then the globals are cleared, and only then are the hooks
    // attached.
    ProfilerFixture::SetUp();
    hooks::endOfTickResult = false;
    hooks::endOfTickCalls = hooks::setupEnds = 0;
    hooks::renderAllCalls.clear();
    hooks::observed.clear();
    profiler_->SetEndOfTickHook(&hooks::EndOfTick);
    profiler_->SetRenderAllHook(&hooks::RenderAll);
    profiler_->SetSetupEndHook(&hooks::SetupEnd);
    profiler_->SetZoneObserver(&hooks::Observe);
  }
};

TEST_F(ZoneProfilerHooksTest, EndOfTickMovesTimeIntoTheVariableColumn) {
  hooks::endOfTickResult = true;
  Begin("EngineLoop", 1000);
  Begin("GameLoop", 1010);
  // Only a GameLoop directly inside the frame is a tick. The nested one must neither call the hook
  // nor raise the frame's tick count.
  Begin("GameLoop", 1011);  // nested: not a tick of the frame
  End("GameLoop", 1012);
  EXPECT_EQ(hooks::endOfTickCalls, 0);
  End("GameLoop", 1030);
  EXPECT_EQ(hooks::endOfTickCalls, 1);
  EXPECT_EQ(profiler_->GetPhase(), kPhaseVariable);
  Begin("OnDraw", 1050);  // closes 20 ticks of moved time
  EXPECT_EQ(profiler_->GetPhase(), kPhaseDraw);
  End("OnDraw", 1060);
  EXPECT_EQ(profiler_->GetPhase(), kPhaseEngine);
  End("EngineLoop", 1100);

  FrameRecord record;
  ASSERT_EQ(frames_->Ring().Pop(&record, 1), 1u);
  // The moved time runs from the end of GameLoop at 1030 to the begin of OnDraw at 1050. No zone
  // covers it, yet it is booked in column 1.
  EXPECT_EQ(record.zoneTime[1], 20u);
  EXPECT_EQ(record.zoneTime[2], 10u);
  EXPECT_EQ(record.ticks, 1u);
  // 20 ticks of GameLoop, 10 of OnDraw and 20 of moved time leave 50. Moved time has to be
  // subtracted like a child, or it would be counted twice.
  EXPECT_EQ(record.engineExclusive, 100u - 20 - 10 - 20);
}

TEST_F(ZoneProfilerHooksTest, MovedTimeStillOpenAtFrameEnd) {
  hooks::endOfTickResult = true;
  Begin("EngineLoop", 1000);
  Begin("GameLoop", 1010);
  End("GameLoop", 1030);
  End("EngineLoop", 1100);
  EXPECT_EQ(profiler_->GetPhase(), kPhaseOutside);
  FrameRecord record;
  ASSERT_EQ(frames_->Ring().Pop(&record, 1), 1u);
  // No phase zone follows the tick, so the frame's end closes the moved time: 1100 - 1030 = 70.
  // With the 20 ticks of GameLoop that leaves 10 for the engine.
  EXPECT_EQ(record.zoneTime[1], 70u);
  EXPECT_EQ(record.engineExclusive, 10u);
}

TEST_F(ZoneProfilerHooksTest, RenderAllAndSetupHooks) {
  Begin("EngineLoop", 1000);
  Begin("RenderAll", 1010);
  Begin("RenderWorld", 1011);
  Begin("Setup", 1012);
  End("Setup", 1013);
  End("RenderWorld", 1014);
  Begin("RenderAll", 1015);  // nested RenderAll: no hook
  End("RenderAll", 1016);
  End("RenderAll", 1020);
  End("EngineLoop", 1030);
  // One begin and one end, both from the outer RenderAll that lies directly in the frame.
  EXPECT_EQ(hooks::renderAllCalls, (std::vector<bool>{true, false}));
  EXPECT_EQ(hooks::setupEnds, 1);
  EXPECT_TRUE(hooks::observed.empty()) << "the observer sees only other threads";

  Begin("Setup", 10, kWorker);  // not under RenderWorld
  End("Setup", 11, kWorker);
  EXPECT_EQ(hooks::setupEnds, 1);
  const auto setupNode = static_cast<uint32_t>(NodeOf({"Setup"}));
  // The worker's zone reaches the observer, though its end does not call the Setup hook.
  EXPECT_EQ(hooks::observed, (std::vector<std::pair<uint32_t, bool>>{{setupNode, true}, {setupNode, false}}));
}

TEST_F(ZoneProfilerHooksTest, TheObserverSeesEveryBeginAndEndOfOtherThreadsInOrder) {
  Begin("EngineLoop", 1000);
  Begin("Job", 10, kWorker);
  Begin("Inner", 11, kWorker);
  End("Inner", 15, kWorker);
  Begin("Inner", 16, kWorker);
  End("Inner", 18, kWorker);
  End("Job", 20, kWorker);
  End("EngineLoop", 1030);
  const auto job = static_cast<uint32_t>(NodeOf({"Job"}));
  const auto inner = static_cast<uint32_t>(NodeOf({"Job", "Inner"}));
  // EngineLoop on the main thread must be absent. Both passes through Inner carry the same node,
  // since name and parent are the same.
  EXPECT_EQ(hooks::observed, (std::vector<std::pair<uint32_t, bool>>{
                                 {job, true}, {inner, true}, {inner, false}, {inner, true}, {inner, false},
                                 {job, false}}));
  EXPECT_EQ(profiler_->Table().Node(inner).other.calls.load(), 2u);
}

// For the watched thread the profiler publishes the node of the innermost open zone, the parent
// again after an end, and -1 once the stack is empty.
TEST_F(ZoneProfilerHooksTest, WatchedThreadZone) {
  profiler_->SetWatchedThread(kWorker);
  Begin("Job", 10, kWorker);
  Begin("Inner", 11, kWorker);
  EXPECT_EQ(profiler_->WatchedThreadZone(), NodeOf({"Job", "Inner"}));
  End("Inner", 12, kWorker);
  EXPECT_EQ(profiler_->WatchedThreadZone(), NodeOf({"Job"}));
  End("Job", 13, kWorker);
  EXPECT_EQ(profiler_->WatchedThreadZone(), -1);
}

TEST_F(ZoneProfilerTest, LongNamesAreCutButHashedInFull) {
  // Both names have 65 characters and differ only in the last. The stored text keeps 63, so the
  // hash alone keeps the two zones apart.
  const std::string a = std::string(64, 'n') + "A";
  const std::string b = std::string(64, 'n') + "B";
  Begin(a.c_str(), 10, kWorker);
  End(a.c_str(), 11, kWorker);
  Begin(b.c_str(), 12, kWorker);
  End(b.c_str(), 13, kWorker);
  int found = 0;
  // Two nodes now carry the same stored name, so the test goes through all slots instead of
  // looking one up by name.
  for (uint32_t slot = 0; slot < kZoneSlots; ++slot) {
    const auto view = profiler_->ReadZoneNode(slot, false);
    if (!view) continue;
    ++found;
    EXPECT_EQ(std::string(view->name), std::string(63, 'n'));
    EXPECT_EQ(view->other.calls, 1u);
  }
  EXPECT_EQ(found, 2);
}

TEST_F(ZoneProfilerTest, FullTableStillTimesTheZone) {
  ZoneTable& table = profiler_->Table();
  // The multiplier spreads the hashes over the table. The cap on i ends the loop even if the table
  // never fills, and the assertion below then reports it.
  for (uint64_t i = 1; i < 1000000 && table.NodeCount() < kZoneSlots; ++i)
    table.FindOrAddNode(-1, i * 0x9E3779B97F4A7C15ull, "N", 0);
  ASSERT_EQ(table.NodeCount(), kZoneSlots);
  const uint64_t fullBefore = profiler_->ReadZoneCounters().tableFull;
  // The loop stopped as soon as the last slot was taken, so these refusals came earlier: a key can
  // be turned away while other slots are still free.
  EXPECT_GT(fullBefore, 0u);
  EXPECT_EQ(table.FindOrAddNode(-1, 12345, "M", 0), -1);

  // The worker's zones find no slot: pushed and timed without a node.
  Begin("Outer", 10, kWorker);
  Begin("Inner", 20, kWorker);
  EXPECT_EQ(workerStack_.entries[1].node, -1);
  End("Inner", 30, kWorker);
  // Time still passes from child to parent without nodes: Inner ran from 20 to 30, so Outer has 10
  // ticks of child time.
  EXPECT_EQ(workerStack_.entries[0].childTime, 10u);
  End("Outer", 40, kWorker);
  EXPECT_EQ(workerStack_.depth, 0u);
  // One refusal from the direct lookup above and one for each of the two begins. The ends do not
  // search the table again.
  EXPECT_EQ(profiler_->ReadZoneCounters().tableFull, fullBefore + 3);
}

TEST_F(ZoneProfilerTest, ReadingResetsTheMaximumOnly) {
  Begin("Job", 10, kWorker);
  End("Job", 30, kWorker);
  const auto slot = static_cast<uint32_t>(NodeOf({"Job"}));
  // Passing true returns the maximum and then clears it, so each reader's window starts with a new
  // one. The sums are running totals and stay.
  EXPECT_EQ(profiler_->ReadZoneNode(slot, true)->other.maximum, 20u);
  const auto after = profiler_->ReadZoneNode(slot, false);
  EXPECT_EQ(after->other.maximum, 0u);
  EXPECT_EQ(after->other.inclusive, 20u);
  // The first index past the last slot gives an empty result.
  EXPECT_FALSE(profiler_->ReadZoneNode(kZoneSlots, false));
}

}  // namespace
}  // namespace tamrisk::testing
