// The pacer against a simulated logic timer that behaves like the game's: a tick
// is due once the clock reaches the next due time, each granted tick moves that
// time on by one step, and due ticks beyond the per-pass limit are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "pacing/lock_step_pacer.h"
#include "pacing/lock_step_report.h"

namespace tamrisk {
namespace {

struct alignas(8) Timer {
  int64_t nextDue = 0;
  double step = 1e6 / 60;
  uint8_t unused16[24] = {};
  int32_t rate = 60;
  int32_t unused44 = 0;
  double timeScale = 1;
  int32_t passLimit = 4;
  int32_t passCount = 0;
};
static_assert(offsetof(Timer, rate) == logic_timer::kRate && offsetof(Timer, timeScale) == logic_timer::kTimeScale);
static_assert(offsetof(Timer, passLimit) == logic_timer::kPassLimit);
static_assert(offsetof(Timer, passCount) == logic_timer::kPassCount);

// The simulated game: one clock in µs, also serving as the TSC at 1 MHz.
struct Game {
  int64_t now = 1000000;
  int64_t clockAdvance = 0;  // µs each clock read takes, so busy waits move on
  int32_t passCounter = 0;
  uint8_t engine[256] = {};
  bool hasEngine = true;
  int hostCalls = 0;
} g;

bool HostWantUpdate(void* timerPtr, uintptr_t) {
  ++g.hostCalls;
  auto* timer = static_cast<Timer*>(timerPtr);
  if (g.now < timer->nextDue) return false;
  timer->passCount += 1;
  if (timer->passCount > timer->passLimit) return false;
  timer->nextDue += static_cast<int64_t>(timer->step + 0.5);
  return true;
}
int64_t Clock(void*) { return g.now += g.clockAdvance; }
uintptr_t Engine() { return g.hasEngine ? reinterpret_cast<uintptr_t>(g.engine) : 0; }
bool ReadByte(uintptr_t object, uint32_t offset, uint8_t& value) {
  value = reinterpret_cast<const uint8_t*>(object)[offset];
  return true;
}
uint64_t Tsc() { return static_cast<uint64_t>(g.now += g.clockAdvance); }
int g_notices = 0;
void Notice() { ++g_notices; }

class LockStepTest : public ::testing::Test {
 protected:
  LockStepTest() {
    g = Game{};
    g.engine[kEngineLimitFpsFlag] = 1;
    g_notices = 0;
    timer.nextDue = g.now;
  }
  void Configure(uint8_t mode, double maxStepMs = 1000.0 / 60.0) {
    PacerHost host;
    host.wantUpdate = HostWantUpdate;
    host.clock = Clock;
    host.passCounter = &g.passCounter;
    host.engine = Engine;
    host.readByte = ReadByte;
    host.tsc = Tsc;
    host.tscHz = 1e6;
    host.limitFpsOffNotice = Notice;
    pacer = std::make_unique<LockStepPacer>();
    pacer->Configure(mode, maxStepMs * 1000, host);
  }
  // One engine-loop pass: WantUpdate until false; returns the ticks it ran.
  int Pass() {
    int ticks = 0;
    for (g.passCounter = 0; pacer->WantUpdate(&timer, 0); ++g.passCounter) ++ticks;
    timer.passCount = 0;
    return ticks;
  }

  Timer timer;
  std::unique_ptr<LockStepPacer> pacer;
};

TEST(LockStepDue, PastTheDueTimeOrStaleByMoreThanASecond) {
  struct {
    int64_t clock, nextDue;
    bool due;
  } cases[] = {{100, 99, true}, {100, 100, false}, {100, 101, false}, {0, 1000000, false}, {0, 1000001, true}};
  for (const auto& c : cases) EXPECT_EQ(IsTimerDue(c.clock, c.nextDue), c.due) << c.clock << " " << c.nextDue;
}

TEST_F(LockStepTest, PacedDropsABacklogInsteadOfCatchingUp) {
  Configure(kLockStepPaced);
  g.now = timer.nextDue + 3 * 16667;  // a frame that took three tick periods
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(pacer->Counters().ticks, 1u);
  EXPECT_EQ(pacer->Counters().passesBehind, 1u);
  EXPECT_EQ(timer.passLimit, 1);
}

TEST_F(LockStepTest, UnpacedGivesExactlyOneTickPerPassWithoutTheHost) {
  Configure(kLockStepUnpaced);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(g.hostCalls, 0);
  EXPECT_EQ(pacer->Counters().ticks, 5u);
}

TEST_F(LockStepTest, AChangedPassLimitIsSetBackAndCounted) {
  Configure(kLockStepPaced);
  for (int limit : {4, 1, 3}) {
    timer.passLimit = limit;
    Pass();
  }
  EXPECT_EQ(timer.passLimit, 1);
  EXPECT_EQ(pacer->Counters().limitResets, 2u);
}

TEST_F(LockStepTest, VariableLengthensALateTickAndCapsIt) {
  struct {
    double lateMicros, timeScale, maxStepMs, step;
    bool lengthened, atCap;
  } cases[] = {
      {10000, 1, 100, 1e6 / 60 + 10000, true, false},
      {10000, 0.5, 100, 1e6 / 60 + 5000, true, false},
      {30000, 1, 1000.0 / 60.0, 1e6 / 60, false, true},
      {100, 1, 100, 1e6 / 60 + 100, false, false},  // within 2 %: not counted as lengthened
  };
  for (const auto& c : cases) {
    timer = Timer{};
    timer.timeScale = c.timeScale;
    g.now = 5000000;
    timer.nextDue = g.now - static_cast<int64_t>(c.lateMicros);
    Configure(kLockStepVariable, c.maxStepMs);
    EXPECT_EQ(Pass(), 1);
    EXPECT_NEAR(timer.step, c.step, 1e-6) << c.lateMicros;
    EXPECT_EQ(timer.nextDue, g.now - 1 + 16667) << "the next tick is due one nominal step from now";
    EXPECT_EQ(pacer->Counters().lengthenedSteps, c.lengthened ? 1u : 0u) << c.lateMicros;
    EXPECT_EQ(pacer->Counters().stepsAtCap, c.atCap ? 1u : 0u) << c.lateMicros;
    EXPECT_EQ(pacer->Counters().stepSumMicros, static_cast<uint64_t>(c.step + 0.5));
  }
}

// Frames steadily slower than a tick: each tick's step takes up the whole frame,
// so game time follows real time as long as the frame stays under the cap.
TEST_F(LockStepTest, VariableKeepsRealTimeWithSteadySlowFrames) {
  struct {
    int64_t frameMicros;
    double maxStepMs;
    double speed;  // expected game time / real time
  } cases[] = {
      {27000, 100, 1.0}, {20000, 100, 1.0}, {50000, 100, 1.0}, {99000, 100, 1.0},
      {27000, 1000.0 / 60.0, 16667.0 / 27000.0},  // a cap of one tick never lengthens
      {150000, 100, 100000.0 / 150000.0},          // over the cap: the step stops at the cap
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frameMicros);
    timer = Timer{};
    g.now = 5000000;
    timer.nextDue = g.now;
    Configure(kLockStepVariable, c.maxStepMs);
    const int frames = 300;
    double gameMicros = 0;
    g.now += c.frameMicros;  // the first frame is already late
    for (int i = 0; i < frames; ++i) {
      ASSERT_EQ(Pass(), 1) << "every slow frame gets its tick";
      gameMicros += timer.step;
      g.now += c.frameMicros;
    }
    EXPECT_NEAR(gameMicros / (static_cast<double>(frames) * c.frameMicros), c.speed, 0.02 * c.speed);
  }
}

TEST_F(LockStepTest, ATimerMoreThanASecondBehindCountsAsDue) {
  Configure(kLockStepPaced);
  timer.nextDue = g.now + 2000000;
  // A due time that far ahead is stale: the pacer asks the host, which decides.
  EXPECT_EQ(Pass(), 0);
  EXPECT_EQ(g.hostCalls, 1);
}

TEST_F(LockStepTest, LimitFpsOffWaitsForTheTickOrGivesUpAfter50ms) {
  g.engine[kEngineLimitFpsFlag] = 0;
  g.clockAdvance = 10;
  Configure(kLockStepPaced);
  timer.nextDue = g.now + 5000;  // due in 5 ms: the pass waits for it
  EXPECT_EQ(Pass(), 1);
  EXPECT_EQ(pacer->Counters().passesWaited, 1u);
  EXPECT_EQ(g_notices, 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Pass(), 1) << "every pass waits for its own tick";
  EXPECT_EQ(pacer->Counters().passesWaited, 6u);

  timer.nextDue = g.now + 80000;  // not due within 50 ms
  const int64_t before = g.now;
  EXPECT_EQ(Pass(), 0);
  EXPECT_GE(g.now - before, 50000);
  EXPECT_LT(g.now - before, 51000);

  g.engine[kEngineLoopEndFlag] = 1;  // the game loop ends: the wait stops at once
  const int64_t ending = g.now;
  EXPECT_EQ(Pass(), 0);
  EXPECT_LT(g.now - ending, 100);
  EXPECT_EQ(g_notices, 1);
}

TEST(LockStepReport, LinesFromCounterDifferences) {
  LockStepCounters counters;
  LockStepReporter reporter;
  counters.ticks = 60;
  counters.passesBehind = 2;
  counters.stepSumMicros = 60 * 17000;
  counters.lengthenedSteps = 5;
  counters.longestStepMicros = 25000;
  EXPECT_EQ(reporter.Report(kLockStepVariable, counters, 10.0, 100.0),
            "  lock-step [variable]: 60 ticks, 2 passes behind (backlog dropped), 0 per-pass limit resets, 0 passes "
            "waited for their tick | steps: mean 17.000 ms, longest 25.000 ms, 5 lengthened, 0 at the cap");
  counters.ticks = 90;
  EXPECT_EQ(reporter.Report(kLockStepPaced, counters, 10.5, 101.0),
            "  lock-step [paced]: 30 ticks, 0 passes behind (backlog dropped), 0 per-pass limit resets, 0 passes "
            "waited for their tick | game speed 50.0 %");
  EXPECT_EQ(reporter.Report(kLockStepVariable, counters, -1, 102.0),
            "  lock-step [variable]: 0 ticks, 0 passes behind (backlog dropped), 0 per-pass limit resets, 0 passes "
            "waited for their tick | steps: mean 0.000 ms, longest 0.000 ms, 0 lengthened, 0 at the cap");
  EXPECT_STREQ(LockStepModeName(9), "?");
}

}  // namespace
}  // namespace tamrisk
