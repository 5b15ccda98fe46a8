// The character body's grace fix decision, its behaviour over a run of physics
// steps with the game's clock, the player's CSV rows, statistics and lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "host/generated_thunks.h"
#include "probes/character_body.h"

namespace tamrisk {
namespace {

// The physics step at 240 updates per second, about 4.167 ms.
constexpr float kStep240 = 1.0f / 240.0f;

// Each case is one decision about one physics step: whether the counter's drop is taken back, and
// whether the clock had to be asked for it.
TEST(GraceFix, KeepsOnlyASingleDropWithTheFlagSetThatCrossesNoBoundary) {
  struct Case {
    const char* name;
    double rate;
    int32_t before, after;
    bool flagSet;
    // Game time in seconds at the start of the step; -1 stands for a clock that could not be read,
    // and then the drop stands.
    double clock;
    float step;
    bool kept;
    // The rate, the flag and the size of the drop are settled first, so a step that fails on one
    // of them must not read the clock at all. Otherwise it is read exactly once.
    int clockReads;
  };
  // Subtracting kMax from kMin in 32 bits wraps around to 1, which would pass for a drop by one.
  // The last case guards against that.
  const int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
  // At a rate of 60 a period lasts 16.667 ms. A step from 1 ms ends at 5.167 ms, in the same
  // period, so its drop is taken back. One from 15.667 ms ends at 19.833 ms, past the boundary, so
  // its drop stands. The case a hair below the boundary begins at 16.667 ms less a rounding error
  // and must count as already in the next period, or one boundary would be charged twice.
  const Case cases[] = {
      {"down by one inside a period", 60, 12, 11, true, 0.001, kStep240, true, 1},
      {"down by one ending exactly before the boundary", 60, 12, 11, true, 1.0 / 60 - 1.0 / 240 - 1e-4, kStep240, true, 1},
      {"down by one across a boundary", 60, 12, 11, true, 1.0 / 60 - 0.001, kStep240, false, 1},
      {"a clock a hair below a boundary counts as past it", 60, 5, 4, true, 1.0 / 60 - 1e-12, kStep240, true, 1},
      {"down to zero inside a period", 60, 1, 0, true, 2.0 + 0.001, kStep240, true, 1},
      {"down by two", 60, 12, 10, true, 0.001, kStep240, false, 0},
      {"unchanged", 60, 12, 12, true, 0.001, kStep240, false, 0},
      {"refilled", 60, 3, 12, true, 0.001, kStep240, false, 0},
      {"flag clear", 60, 12, 11, false, 0.001, kStep240, false, 0},
      {"clock unknown", 60, 12, 11, true, -1, kStep240, false, 1},
      {"fix off", 0, 12, 11, true, 0.001, kStep240, false, 0},
      {"negative rate", -60, 12, 11, true, 0.001, kStep240, false, 0},
      {"a step as long as the period", 60, 12, 11, true, 0.5, 1.0f / 60.0f, false, 1},
      {"counter wrapping around", 60, kMin, kMax, true, 0.001, kStep240, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int reads = 0;
    // Counts its calls, so the test sees both the decision and whether the clock was needed for
    // it.
    const auto clock = [&] {
      ++reads;
      return c.clock;
    };
    EXPECT_EQ(KeepsGraceTick(c.rate, c.before, c.after, c.flagSet, c.step, clock), c.kept);
    EXPECT_EQ(reads, c.clockReads);
  }
}

// The game's loop: the clock in double, moved on by 1/tick rate after each
// tick, the physics step as f32; the counter goes down once per step and the
// fix puts it back. Returns the decrements left standing.
int DropsOverRun(int tickRate, double fixRate, double seconds) {
  const float step = 1.0f / static_cast<float>(tickRate);
  double clock = 0;
  // High enough never to reach zero: the longest run here, 1000 ticks a second for 10 seconds,
  // takes away at most 10,000.
  int32_t counter = 1'000'000;
  int drops = 0;
  // Rounded, not cut off, so that a product a hair below a whole number does not lose a tick.
  const long ticks = std::lround(seconds * tickRate);
  for (long t = 0; t < ticks; ++t) {
    const int32_t before = counter;
    counter -= 1;  // the game's vertical step, airborne
    // The clock still shows the time at which this step began, since it moves on only at the end
    // of the loop. Moving it earlier would shift every boundary by a step.
    if (KeepsGraceTick(fixRate, before, counter, true, step, [&] { return clock; })) counter = before;
    if (counter < before) ++drops;
    // Adding 1/tickRate over and over gathers rounding errors, so the clock can come to rest just
    // below a period boundary. That is the situation the hair-below case in the test above pins
    // down.
    clock += 1.0 / tickRate;
  }
  return drops;
}

// At 240 Hz with a fix rate of 60, four steps share a period: three drops are taken back and one
// stands, so 10 seconds leave 600. At 165 Hz and a rate of 50 a period holds 3.3 steps, yet one
// drop per period still makes 500.
TEST(GraceFix, CountsOneDropPerPeriodOfGameTimeWhateverTheTickRate) {
  struct Case {
    int tickRate;
    double fixRate;
    int drops;
  };
  const Case cases[] = {
      {240, 60, 600}, {144, 60, 600}, {300, 60, 600}, {1000, 60, 600}, {240, 30, 300}, {165, 50, 500},
      {60, 60, 600},   // a boundary in every step: nothing kept
      {60, 240, 600},  // ticks slower than the fix: nothing kept either
      {240, 0, 2400},  // fix off
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tickRate) + " Hz, fix " + std::to_string(c.fixRate));
    // One drop of slack, as rounding may put a boundary at either end of the run inside or outside
    // it.
    EXPECT_NEAR(DropsOverRun(c.tickRate, c.fixRate, 10.0), c.drops, 1);
  }
}

// The same row through printf with the file's format.
std::string PrintfRow(const BodyRow& r) {
  // Room for the longest values used below: 3.0e30 alone takes 31 digits before the point.
  char text[1024];
  // The step is kept in seconds and written in milliseconds, so 1/240 s reads 4.167.
  std::snprintf(text, sizeof text,
                "%d,%.6f,%.3f,%d,%d,%d,%d,%d,%.4f,%.4f,%.4f,%.3f,%.3f,%.3f,%.3f,%.3f,%.4f,%d,%d,%.3f,%.3f\n",
                r.sessionTick, r.gameClock, static_cast<double>(r.step) * 1000.0, r.countBefore, r.countAfter,
                r.maxCount, r.landed ? 1 : 0, r.kept ? 1 : 0, r.position[0], r.position[1], r.position[2],
                r.velocity[0], r.velocity[1], r.velocity[2], r.moveSpeedForward, r.moveSpeedSide, r.yaw,
                r.smoothCount, r.useSmoothing, r.smoothingPosition, r.smoothingRotation);
  return text;
}

std::string Row(const BodyRow& row) {
  TextBuffer out;
  AppendBodyRow(out, row);
  return std::string(out.View());
}

// Checks the row writer first against literal text, which fixes the column order, and then against
// printf for values that are hard to round or to print.
TEST(CharBodyCsv, RowsReadAsTheFilesFormatPrintsThem) {
  BodyRow walking;
  walking.sessionTick = 1234;
  // More digits than the six the file keeps, so the row must round it to 12.345679.
  walking.gameClock = 12.345678949;
  walking.step = kStep240;
  walking.countBefore = 12;
  walking.countAfter = 11;
  walking.maxCount = 12;
  walking.kept = true;
  walking.position[0] = 1.5f, walking.position[1] = -2.25f, walking.position[2] = 100.125f;
  walking.velocity[0] = 0.5f, walking.velocity[1] = -9.8f, walking.velocity[2] = 0;
  walking.moveSpeedForward = 3.5f;
  walking.moveSpeedSide = -1.25f;
  walking.yaw = 1.5707964f;
  walking.smoothCount = 4;
  walking.useSmoothing = 1;
  walking.smoothingPosition = 0.25f;
  walking.smoothingRotation = 0.5f;
  EXPECT_EQ(Row(walking),
            "1234,12.345679,4.167,12,11,12,0,1,1.5000,-2.2500,100.1250,0.500,-9.800,0.000,3.500,-1.250,1.5708,4,1,"
            "0.250,0.500\n");

  BodyRow outsideSession;  // defaults: no session, no owner to read smoothing from
  EXPECT_EQ(Row(outsideSession),
            "-1,0.000000,0.000,0,0,0,0,0,0.0000,0.0000,0.0000,0.000,0.000,0.000,0.000,0.000,0.0000,0,0,-1.000,"
            "-1.000\n");

  struct Case {
    const char* name;
    void (*set)(BodyRow&);
  };
  // Where rounding is close, the exact binary value decides: 0.99995f is not quite 0.99995, so
  // printf serves as the judge instead of a text written by hand. A small negative such as -0.0001
  // must keep its sign and read -0.000.
  const Case odd[] = {
      {"negative zero", [](BodyRow& r) { r.yaw = -0.0f, r.velocity[1] = -0.0001f; }},
      {"ties and carries", [](BodyRow& r) { r.position[0] = 0.99995f, r.gameClock = 0.0000005, r.moveSpeedSide = 9.9995f; }},
      {"huge values", [](BodyRow& r) { r.position[2] = 3.0e30f, r.gameClock = 1e15, r.velocity[0] = -2.5e20f; }},
      {"not a number", [](BodyRow& r) { r.velocity[2] = std::numeric_limits<float>::quiet_NaN(); }},
      {"infinities", [](BodyRow& r) { r.yaw = std::numeric_limits<float>::infinity(), r.smoothingRotation = -r.yaw; }},
      {"integer extremes",
       [](BodyRow& r) { r.countBefore = std::numeric_limits<int32_t>::min(), r.maxCount = std::numeric_limits<int32_t>::max(); }},
      {"a long step", [](BodyRow& r) { r.step = 0.25f, r.landed = true, r.useSmoothing = 255; }},
  };
  for (const Case& c : odd) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so one odd value does not carry over into the next.
    BodyRow row = walking;
    c.set(row);
    EXPECT_EQ(Row(row), PrintfRow(row));
  }
}

TEST(CharBodyCsv, TheLogAsksForAWriteOnceItHoldsMoreThan64KiB) {
  PlayerBodyLog log;
  BodyRow row;
  row.step = kStep240;
  // Bounds the loop below: if Add never asked for a write, the test would fail at 100,000 rows
  // instead of running on.
  int added = 0;
  while (!log.Add(row)) ASSERT_LT(++added, 100000);
  EXPECT_GT(log.rows.Size(), PlayerBodyLog::kWriteAbove);
  // The rows are identical and so equally long. Taking one length off gives the size before the
  // last row, which must not have passed the mark yet.
  EXPECT_LE(log.rows.Size() - Row(row).size(), PlayerBodyLog::kWriteAbove) << "asks at the first row past the mark";
  // Add must answer from the present size: once emptied, the log no longer asks for a write.
  log.rows.Clear();
  EXPECT_FALSE(log.Add(row));
}

// The same step in milliseconds, the unit BodyStats is given.
constexpr double kStepMs = 1000.0 / 240.0;

// One step of the player's body: the counter around it and the landed byte.
struct Step {
  // The player counts as off the ground once the counter ends a step at 0; a counter merely
  // falling is still grace.
  int32_t before, after;
  bool landed;
};

// In the first flight the steps ending at 0 are 10 to 0 and then twice 0 to 0, so it lasts 3
// steps, or 12.5 ms. The falls from 12 to 11 and 11 to 10 do not count. The second flight lasts 2
// steps and must not replace the longest.
TEST(CharBodyStats, CountsTimesOffTheGroundLandingsAndTheLongestFlight) {
  // Ground, a jump whose grace runs out after two steps, three steps in the air
  // with none left, a landing, then a second shorter flight.
  const Step run[] = {{12, 12, false}, {12, 11, false}, {11, 10, false}, {10, 0, false}, {0, 0, false},
                      {0, 0, false},   {0, 12, true},   {12, 12, false}, {12, 0, false}, {0, 0, false},
                      {0, 12, true}};
  BodyStats stats;
  for (const Step& s : run) stats.Step(s.before, s.after, s.landed, kStepMs);
  const BodyStats::Window w = stats.TakeWindow();
  EXPECT_EQ(w.steps, 11u);
  EXPECT_EQ(w.timesOffGround, 2u);
  EXPECT_EQ(w.landings, 2u);
  EXPECT_DOUBLE_EQ(w.longestWithoutGroundMs, 3 * kStepMs);
  // The number of kept ticks is passed in apart from the window, as BodyStats does not count it.
  EXPECT_EQ(CharBodyReportLine(w, 1234),
            "  player body: 11 steps, 2 times off the ground (IsOnGround false), 2 landings (OnHitGround), longest "
            "without ground contact in the window 12.5 ms | grace ticks kept by the fix: 1234");
}

// Taking a window restarts the longest time but neither the step count nor a flight still going
// on.
TEST(CharBodyStats, EachWindowsLongestStartsFromTheFlightInProgress) {
  struct Window {
    std::vector<Step> steps;
    // Counted from the start of the run, not from the last window: 4, then 6 after two more steps,
    // then 8.
    uint64_t totalSteps;
    double longestSteps;  // in steps of 1/240 s
  };
  // The first window ends 3 steps into a flight, and 2 more in the second make 5. The third lands
  // in its first step but still reports 5, the length the flight had when the window opened. The
  // fourth opens on the ground, so its longest is 0.
  const Window windows[] = {
      {{{12, 12, false}, {12, 0, false}, {0, 0, false}, {0, 0, false}}, 4, 3},  // ends in the air
      {{{0, 0, false}, {0, 0, false}}, 6, 5},                                  // still in the air: 3 + 2
      {{{0, 12, true}, {12, 12, false}}, 8, 5},                                // landed, but the flight was this long
      {{{12, 12, false}}, 9, 0},                                               // on the ground throughout
      {{}, 9, 0},                                                              // nothing stepped
      {{{12, 0, false}}, 10, 1},
      {{}, 10, 1},  // no steps, still in the air
  };
  BodyStats stats;
  int number = 0;
  for (const Window& window : windows) {
    SCOPED_TRACE("window " + std::to_string(++number));
    for (const Step& s : window.steps) stats.Step(s.before, s.after, s.landed, kStepMs);
    const BodyStats::Window w = stats.TakeWindow();
    EXPECT_EQ(w.steps, window.totalSteps);
    // The times are sums of a step that has no exact binary value, so they are compared with a
    // small tolerance.
    EXPECT_NEAR(w.longestWithoutGroundMs, window.longestSteps * kStepMs, 1e-9);
  }
}

// The parts appear in a fixed order: the probe, then the fix if its rate is above 0, then the note
// about another mod. The rate is rounded for the text, so 59.6 reads as 60.
TEST(CharBodyLines, TheInstallLineSaysWhatIsOn) {
  struct Case {
    bool probe;
    double rate;
    bool chained;
    const char* line;
  };
  const Case cases[] = {
      {true, 0, false, "Character body: the player's body logged per tick (charbody.csv)"},
      {false, 60, false,
       "Character body: the on-ground grace counts game time (a tick of it per 1/60 s, as at 60 updates per second)"},
      {true, 59.6, false,
       "Character body: the player's body logged per tick (charbody.csv); the on-ground grace counts game time (a "
       "tick of it per 1/60 s, as at 60 updates per second)"},
      {false, 30, true,
       "Character body: the on-ground grace counts game time (a tick of it per 1/30 s, as at 30 updates per second) "
       "(vertical step already hooked by another mod; chained)"},
      {true, 0, true,
       "Character body: the player's body logged per tick (charbody.csv) (vertical step already hooked by another "
       "mod; chained)"},
  };
  for (const Case& c : cases) EXPECT_EQ(CharBodyInstallLine(c.probe, c.rate, c.chained), c.line);
}

TEST(PlayerCallbackVtable, SlotTwoMustReachOnHitGroundThroughOurThunks) {
  // These addresses are only compared as numbers; nothing is called through them.
  constexpr uint64_t kBase = 0x140000000;
  constexpr uint64_t kOnHitGround = kBase + char_body::kPlayerOnHitGroundRva;
  constexpr uint64_t kThunks = 0x7FF600001000;
  // Entry i is where thunk i leads. The 0 in entry 2 stands for a thunk whose target has not been
  // filled in.
  uint64_t targets[4] = {kOnHitGround, kBase + 0x1000, 0, kThunks};  // the last forwards to thunk 0
  GeneratedThunkRegistry thunks;
  // Thunk i sits at kThunks + 32 * i and its target is read from targets + 8 * i. The array is the
  // only real memory involved, and it has to outlive the lookups.
  ASSERT_TRUE(thunks.Register({.firstThunk = kThunks, .thunkStride = 32, .count = 4,
                               .firstTarget = reinterpret_cast<uint64_t>(targets), .targetStride = 8}));
  struct Case {
    const char* name;
    uint64_t slot;
    bool matches;
  };
  // Thunk 3 leads to thunk 0, which leads to the build's function, so the match needs the whole
  // chain followed, not just one hop. An address 16 bytes past the function must not match,
  // however close it is.
  const Case cases[] = {
      {"the build's function", kOnHitGround, true},
      {"our thunk in front of it", kThunks, true},
      {"two of our thunks in front of it", kThunks + 3 * 32, true},
      {"our thunk in front of another function", kThunks + 32, false},
      {"our thunk with no target yet", kThunks + 2 * 32, false},
      {"another function", kOnHitGround + 16, false},
      {"null", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlayerCallbackSlotMatches(c.slot, kBase, thunks), c.matches);
  }
}

}  // namespace
}  // namespace tamrisk
