// The Newton probe's window: the ".newton.csv" row and the log lines from a
// fixed pair of snapshots, and what they divide by.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "probes/newton_report.h"
#include "probes/probe_csv_headers.h"
#include "profiler/clock.h"

namespace tamrisk {
namespace {

using namespace newton;

// After() is Before() plus WindowCounts(), so the difference of the two must give back the
// window's own counts, from which the expected texts are worked out. The last step, applied values
// and census are not sums and come from the later snapshot as they are.
class NewtonReport : public ::testing::Test {
 protected:
  // One tick per microsecond keeps the figures readable.
  void SetUp() override { SetClockFrequency(1e6, true); }
  // The clock rate is shared by the process, so it is changed back from the readable 1e6 before
  // other tests run.
  void TearDown() override { SetClockFrequency(3e9, false); }

  // The window: 60 updates over 300 ticks in 5 s.
  static NewtonSnapshot WindowCounts() {
    NewtonSnapshot w;
    // Calls, ticks, main calls and main ticks: 60 updates in 5 s are 12.0 per second, and 30000 us
    // over 60 updates are 0.500 ms each.
    w.timed[kUpdate] = {60, 30000, 60, 24000};
    for (int id = kCollide; id < kTimedCount; ++id) {
      const uint64_t n = static_cast<uint64_t>(id);
      // Main ticks grow with the square of n, so the main share is 300n² / 3000n, or n times 10%:
      // collide with n = 1 shows 10% and worldRay with n = 4 shows 40%. Over 300 ticks, the calls
      // come to 0.5n and the time to 0.010n ms.
      w.timed[id] = {150 * n, 3000 * n, 30 * n, 300 * n * n};
    }
    w.tinySteps = 2;
    // Phase and thread sums count units of 16 ticks: 100 becomes 1600.0 us in the row and, over 60
    // updates, 27 us in the log line.
    for (int i = 0; i < kPhases; ++i) w.phases[i] = 100u * (i + 1);
    w.threads[0] = 1000;
    w.threads[1] = 2000;
    w.threads[2] = 3000;
    // Divided by 300 ticks these give 0.01, 0.02 and so on; the last two, bodies created and
    // destroyed, are logged as plain totals, 36 and 39.
    for (int i = 0; i < kPlainCount; ++i) w.plain[i] = 3u * (i + 1);
    return w;
  }

  // The snapshot before the window, and the one after it.
  static NewtonSnapshot Before() {
    NewtonSnapshot b;
    // Large starting totals that differ by counter, so a total printed in place of a difference,
    // or taken from the wrong counter, changes the text.
    for (int id = 0; id < kTimedCount; ++id) b.timed[id] = {1000u + id, 900000u + id, 500u + id, 400000u + id};
    b.tinySteps = 11;
    // Just below 2^32, so adding the window's 100 or more crosses the 32-bit limit, and the
    // difference must still be exact.
    for (int i = 0; i < kPhases; ++i) b.phases[i] = 0xFFFFFFF0u + i;
    for (int i = 0; i < kThreadSums; ++i) b.threads[i] = 77u * i;
    for (int i = 0; i < kPlainCount; ++i) b.plain[i] = 1000u * i;
    b.lastStep = 0.5f;
    // These older values must not appear in the output, nor be subtracted from the later ones: the
    // census reports 40 bodies, not 40 less 99.
    b.applied = {9, 9, 9, 9, 9};
    b.census.serial = 2;
    b.census.bodies = 99;
    return b;
  }
  static NewtonSnapshot After() {
    const NewtonSnapshot b = Before();
    const NewtonSnapshot w = WindowCounts();
    NewtonSnapshot a = b;
    for (int id = 0; id < kTimedCount; ++id) {
      a.timed[id].calls += w.timed[id].calls;
      a.timed[id].ticks += w.timed[id].ticks;
      a.timed[id].mainCalls += w.timed[id].mainCalls;
      a.timed[id].mainTicks += w.timed[id].mainTicks;
    }
    a.tinySteps += w.tinySteps;
    for (int i = 0; i < kPhases; ++i) a.phases[i] += w.phases[i];
    for (int i = 0; i < kThreadSums; ++i) a.threads[i] += w.threads[i];
    for (int i = 0; i < kPlainCount; ++i) a.plain[i] += w.plain[i];
    a.lastStep = 1.0f / 60;
    a.applied = {0, 1, 3, 2, 4};
    a.census = {3, 1.25, 3, 40, 5, 10, 30, 4, 6, 2};
    return a;
  }

  static NewtonWindowInput Input() {
    NewtonWindowInput input;
    input.window = 7;
    input.elapsedSeconds = 35.25;
    input.windowSeconds = 5;
    input.ticks = 300;
    input.stepName = "t2";
    return input;
  }
};

TEST_F(NewtonReport, RowOfTheWindowBetweenTwoSnapshots) {
  const std::string row = NewtonCsvRow(Input(), Difference(After(), Before()));
  const std::string expected =
      "7,35.250,5.000,60,30000.0,24000.0,2,0.016667"
      ",1600.0,3200.0,4800.0,6400.0,8000.0,9600.0,11200.0,12800.0"
      ",16000.0,32000.0,48000.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0"
      ",150,3000.0,30,300.0,300,6000.0,60,1200.0,450,9000.0,90,2700.0,600,12000.0,120,4800.0"
      ",750,15000.0,150,7500.0,900,18000.0,180,10800.0,1050,21000.0,210,14700.0"
      ",1200,24000.0,240,19200.0,1350,27000.0,270,24300.0"
      ",3,6,9,12,15,18,21,24,27,30,33,36,39"
      ",3,1.250,3,40,5,10,30,4,6,2,0,1,3,2,4,t2\n";
  EXPECT_EQ(row, expected);
  // 8 leading columns, 8 phases, 16 threads, 9 timed entries of 4, 13 plain counters, 10 census
  // and 5 applied values, and the step name.
  EXPECT_EQ(std::count(row.begin(), row.end(), ',') + 1, 97);
  const std::string header = NewtonCsvHeader();
  EXPECT_EQ(std::count(header.begin(), header.end(), ','), std::count(row.begin(), row.end(), ','));
}

TEST_F(NewtonReport, LinesOfTheWindowBetweenTwoSnapshots) {
  const std::vector<std::string> expected = {
      "  Newton: 12.0 updates/s, 0.500 ms/update (step 0.01667, tiny 2) | phases us/update: world 27 coll 53 broad 80 "
      "narrow 107 dyn 133 graph 160 force 187 solve 213",
      "  Newton thread us/update: t0 267 t1 533 t2 800",
      "  per tick: collide 0.5 (0.010 ms CPU, 10% main) | pointDist 1.0 (0.020) | colRay 1.5 (0.030) | worldRay 2.0 "
      "(0.040, 40% main) | aabbQuery 2.5 (0.050, 50% main)",
      "  callbacks per tick: force 3.0 (0.060 ms CPU) | transform 3.5 (0.070) | aabbOverlap 4.0 (0.080) | contact 4.5 "
      "(0.090)",
      "  mutations per tick: setMatrix 0.01 setVelocity 0.02 setOmega 0.03 freeze 0.04 unfreeze 0.05 autoSleepOn 0.06 "
      "autoSleepOff 0.07 addForce 0.08 setForce 0.09 addTorque 0.10 addImpulse 0.11 | bodies created 36 destroyed 39",
      "  census #3: bodies 40 (static 10, dynamic 30: frozen 4, sleeping 6, autosleep off 2), constraints 5, threads "
      "3, "
      "solver 0, friction 1, platform 3 (1.250 ms)",
  };
  EXPECT_EQ(NewtonLogLines(Input(), Difference(After(), Before())), expected);
}

TEST_F(NewtonReport, AWindowBeforeAnyCensusOrUpdate) {
  NewtonWindowInput input = Input();
  input.ticks = 0;
  NewtonSnapshot w;
  // With no ticks and no updates the divisor is 1, so 8 calls print as 8.0 and 4000 us as 4.000
  // ms.
  w.timed[kForce] = {8, 4000, 0, 0};
  w.plain[kAddForce] = 4;
  const std::vector<std::string> lines = NewtonLogLines(input, w);
  // One line fewer than above: with census serial 0 there is no census line.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(
      lines[0],
      "  Newton: 0.0 updates/s, 0.000 ms/update (step 0.00000, tiny 0) | phases us/update: world 0 coll 0 broad 0 "
      "narrow 0 dyn 0 graph 0 force 0 solve 0");
  EXPECT_EQ(lines[1], "  Newton thread us/update: t0 0");
  EXPECT_EQ(
      lines[3],
      "  callbacks per tick: force 8.0 (4.000 ms CPU) | transform 0.0 (0.000) | aabbOverlap 0.0 (0.000) | contact "
      "0.0 (0.000)");
  // No time at all must print as 0% main instead of dividing by zero.
  EXPECT_EQ(lines[2].rfind("  per tick: collide 0.0 (0.000 ms CPU, 0% main) |", 0), 0u);
  EXPECT_NE(lines[4].find("addForce 4.00 "), std::string::npos);
  EXPECT_EQ(NewtonCsvRow(input, w).rfind("7,35.250,5.000,0,0.0,0.0,0,0.000000,0.0,", 0), 0u);
  EXPECT_NE(NewtonCsvRow(input, w).find(",0,0.000,0,0,0,0,0,0,0,0,-2,-2,-2,-2,-2,t2\n"), std::string::npos);
}

TEST_F(NewtonReport, ThreadLineCoversTheCensusThreadsBetweenOneAndSixteen) {
  NewtonSnapshot w;
  for (int i = 0; i < kThreadSums; ++i) w.threads[i] = 1;
  struct Case {
    int32_t censusThreads;
    size_t shown;
  };
  // A count below 1 still shows t0, and one above 16 stops at the 16 sums that are kept.
  const Case cases[] = {{0, 1}, {-1, 1}, {1, 1}, {5, 5}, {16, 16}, {24, 16}};
  for (const Case& c : cases) {
    w.census.threads = c.censusThreads;
    const std::string line = NewtonLogLines(Input(), w)[1];
    size_t shown = 0;
    // The search starts at the colon because the label before it contains " thread", which would
    // count as one more.
    for (size_t at = line.find(" t", line.find(':')); at != std::string::npos; at = line.find(" t", at + 1)) ++shown;
    EXPECT_EQ(shown, c.shown) << c.censusThreads << ": " << line;
  }
}

TEST_F(NewtonReport, PerUpdateAtLeastOnePerTickTheTicksOrElseTheUpdates) {
  struct Case {
    uint64_t updates, ticks;
    double perUpdate, perTick;
  };
  // In the second case no updates give 1, not 0, per update, while the ticks still apply. In the
  // third, zero ticks fall back on the 45 updates.
  const Case cases[] = {{0, 0, 1, 1}, {0, 120, 1, 120}, {45, 0, 45, 45}, {45, 120, 45, 120}, {1, 1, 1, 1}};
  for (const Case& c : cases) {
    NewtonSnapshot w;
    w.timed[kUpdate].calls = c.updates;
    const NewtonDivisors d = DivisorsOf(w, c.ticks);
    EXPECT_EQ(d.perUpdate, c.perUpdate) << c.updates << " updates, " << c.ticks << " ticks";
    EXPECT_EQ(d.perTick, c.perTick) << c.updates << " updates, " << c.ticks << " ticks";
  }
}

}  // namespace
}  // namespace tamrisk
