// Lock-step inside the stand-in game: each mode against frames faster and slower
// than a tick, LimitFPS off, and another mod's hook on WantUpdate.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/game_folder.h"

namespace tamrisk::testing {
namespace {

// The figures of one window's lock-step line. A line without the game speed part keeps gameSpeed
// at -1, which fails every speed check below; one without the steps part keeps lengthened and
// atCap at 0.
struct WindowLine {
  unsigned long long ticks = 0, behind = 0, resets = 0, waited = 0, lengthened = 0, atCap = 0;
  double gameSpeed = -1;
};

// Keeps log order, so index 0 is the first report window; a message of any other form is skipped.
std::vector<WindowLine> LockStepLines(const std::vector<std::string>& log) {
  std::vector<WindowLine> lines;
  for (const std::string& message : log) {
    WindowLine w;
    // Fifteen letters at most from the scan set, plus the terminating zero.
    char mode[16];
    // sscanf returns the number of fields it stored: the mode and four counters make 5. The text
    // after the last counter is not compared.
    if (std::sscanf(message.c_str(),
                    "[INFO]   lock-step [%15[a-z]]: %llu ticks, %llu passes behind (backlog dropped), %llu per-pass "
                    "limit resets, %llu passes waited for their tick",
                    mode, &w.ticks, &w.behind, &w.resets, &w.waited) != 5)
      continue;
    const size_t steps = message.find("| steps: ");
    // The mean and longest step are parsed only to reach the two counters behind them.
    if (steps != std::string::npos) {
      double mean, longest;
      std::sscanf(message.c_str() + steps, "| steps: mean %lf ms, longest %lf ms, %llu lengthened, %llu at the cap",
                  &mean, &longest, &w.lengthened, &w.atCap);
    }
    const size_t speed = message.find("| game speed ");
    // 13 is the length of "| game speed "; stod stops at the first character that cannot belong to
    // the number.
    if (speed != std::string::npos) w.gameSpeed = std::stod(message.substr(speed + 13));
    lines.push_back(w);
  }
  return lines;
}

class LockStepInGame : public ::testing::Test {
 protected:
  LockStepInGame() {
    game_.InstallGame();
    game_.InstallPlugin();
  }
  // Each call replaces log_ and lines_, so a test with two runs must check the first one's windows
  // before starting the second.
  GameRun Run(const std::string& lockStep, const std::wstring& arguments) {
    game_.WriteFile(L"Tamrisk.ini", "[Probe]\r\nReportIntervalSeconds=1\r\n[LockStep]\r\n" + lockStep);
    // The plugin installs during the load, so the whole loop runs with lock-step.
    GameRun run = game_.Run(L"--startup-ms 600 --seconds 3.2 --rate 60 " + arguments);
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    log_ = game_.LogMessages();
    lines_ = LockStepLines(log_);
    EXPECT_GE(lines_.size(), 2u) << "two report windows";
    return run;
  }
  // The second window: the first includes start-up, before the hooks were live.
  const WindowLine& Steady() const { return lines_.at(1); }

  GameFolder game_;
  std::vector<std::string> log_;
  std::vector<WindowLine> lines_;
};

TEST_F(LockStepInGame, PacedKeepsTheRateWithFastFramesAndDropsTheBacklogOfSlowOnes) {
  const GameRun fast = Run("Mode=paced\r\n", L"--work-us 100");
  EXPECT_TRUE(HasLine(log_, "[INFO] Lock-step: paced, at most one tick per frame (the timer drops a backlog "
                            "instead of catching up)"));
  // The count check in Run does not end the test, so this one must, before lines_ is indexed.
  ASSERT_GE(lines_.size(), 2u);
  EXPECT_EQ(lines_[0].resets, 1u) << "the game's pass limit of 4 is set to 1 once";
  // A one-second window at 60 ticks per second, give or take a tenth.
  EXPECT_NEAR(Steady().ticks, 60.0, 6.0);
  EXPECT_EQ(Steady().behind, 0u);
  EXPECT_EQ(SummaryField(fast, "max_ticks_per_pass"), 1);

  // About 36 ms per frame: two tick periods, but still one tick per frame.
  const GameRun slow = Run("Mode=paced\r\n", L"--work-us 3000");
  ASSERT_GE(lines_.size(), 2u);
  EXPECT_GT(Steady().behind, 0u);
  // At about 36 ms a frame, one tick each makes some 28 ticks a second; catching up would bring it
  // near 60.
  EXPECT_LT(Steady().ticks, 40u);
  EXPECT_EQ(SummaryField(slow, "max_ticks_per_pass"), 1);
}

TEST_F(LockStepInGame, UnpacedRunsOneTickPerPassFasterThanRealTime) {
  const GameRun run = Run("Mode=unpaced\r\n", L"--work-us 20");
  ASSERT_GE(lines_.size(), 2u);
  EXPECT_GT(Steady().ticks, 120u);
  // In percent of real time: 120 ticks of 1/60 s in a one-second window are two seconds of game,
  // or 200.
  EXPECT_GT(Steady().gameSpeed, 200.0);
  EXPECT_EQ(SummaryField(run, "max_ticks_per_pass"), 1);
}

TEST_F(LockStepInGame, VariableLengthensLateTicksSoTheGameKeepsRealTime) {
  Run("Mode=variable\r\nMaxStepMs=100\r\n", L"--work-us 3000");
  EXPECT_TRUE(HasLine(log_, "[INFO] Lock-step: variable, one tick per frame, a late frame's tick longer by its "
                            "lateness (at most 100.0 ms) so the game keeps real time"));
  ASSERT_GE(lines_.size(), 2u);
  // Frames about two tick periods long: every tick takes up its whole frame.
  EXPECT_GE(Steady().lengthened, Steady().ticks - 2);
  // A 36 ms frame stays well below the 100 ms cap; capped steps would let the game fall behind
  // real time.
  EXPECT_EQ(Steady().atCap, 0u);
  EXPECT_GT(Steady().gameSpeed, 95.0);
  EXPECT_LT(Steady().gameSpeed, 105.0);
  EXPECT_EQ(FindLine(log_, "[WARN] Lock-step: variable mode"), "");
}

TEST_F(LockStepInGame, VariableWithTheDefaultCapWarnsThatItNeverLengthens) {
  // The same slow frames as above, but with MaxStepMs left out.
  Run("Mode=variable\r\n", L"--work-us 3000");
  EXPECT_TRUE(HasLine(log_, "[WARN] Lock-step: variable mode with MaxStepMs at one tick never lengthens a step; "
                            "raise [LockStep] MaxStepMs"));
  ASSERT_GE(lines_.size(), 2u);
  EXPECT_EQ(Steady().lengthened, 0u);
}

TEST_F(LockStepInGame, LimitFpsOffMakesEachFrameWaitForItsTick) {
  Run("Mode=paced\r\n", L"--work-us 100 --limit-fps 0");
  EXPECT_TRUE(HasLine(log_, "[INFO] Lock-step: LimitFPS is off; each frame waits for its tick here instead"));
  ASSERT_GE(lines_.size(), 2u);
  EXPECT_NEAR(Steady().ticks, 60.0, 6.0);
  // Two passes of slack at the window's edges. The counts are unsigned, so fewer than two ticks
  // would wrap to a huge bound and fail.
  EXPECT_GE(Steady().waited, Steady().ticks - 2);
}

TEST_F(LockStepInGame, ChainsBehindAnotherModsHookOnWantUpdate) {
  const GameRun run = Run("Mode=paced\r\n", L"--work-us 100 --foreign-hook WantUpdate:e9");
  EXPECT_TRUE(HasLine(log_, "[INFO] Lock-step: paced, at most one tick per frame (the timer drops a backlog "
                            "instead of catching up); WantUpdate already hooked by another mod (chained)"));
  // The other mod's hook still gets its calls with lock-step installed over it.
  EXPECT_GT(SummaryField(run, "foreign_calls"), 0);
  ASSERT_GE(lines_.size(), 2u);
  EXPECT_NEAR(Steady().ticks, 60.0, 6.0);
}

}  // namespace
}  // namespace tamrisk::testing
