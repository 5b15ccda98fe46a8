// The stand-in game without a plugin: its loop runs the configured logic
// timer, draws and presents, and exits with code 0.
#include <gtest/gtest.h>

#include "tests/standin/game_paths.h"
#include "tests/standin/game_process.h"

namespace standin_test {
namespace {

void ExpectCleanExit(const GameRun& run) {
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  ASSERT_FALSE(run.summary.empty()) << "no summary line in: " << run.output;
}

// Every drawn frame goes through the present slot into SDL2.dll.
void ExpectFramesPresented(const GameRun& run) {
  EXPECT_GT(run.Count("frames"), 0);
  EXPECT_EQ(run.Count("presents"), run.Count("frames"));
  EXPECT_EQ(run.Count("sdl_swaps"), run.Count("frames"));
}

TEST(GameLoop, TicksFollowTheConfiguredRate) {
  struct Case {
    const wchar_t* rate;
    const wchar_t* seconds;
    const wchar_t* limitFps;
  };
  const Case table[] = {{L"60", L"2", L"1"}, {L"240", L"1", L"1"}, {L"120", L"1", L"0"}};
  for (const Case& c : table) {
    SCOPED_TRACE(testing::Message() << "rate " << c.rate << " LimitFPS " << c.limitFps);
    const GameRun run = RunGame(GameExe(), {L"--rate", c.rate, L"--seconds", c.seconds, L"--limit-fps", c.limitFps});
    ExpectCleanExit(run);
    ExpectFramesPresented(run);
    const double rate = std::stod(c.rate), seconds = std::stod(c.seconds);
    EXPECT_EQ(run.Count("rate"), static_cast<long long>(rate));
    // Generous bounds: a loaded machine loses ticks (the timer drops a backlog
    // beyond the pass limit) but never runs ahead of real time.
    EXPECT_GE(run.Count("ticks"), static_cast<long long>(rate * seconds * 0.5));
    EXPECT_LE(run.Count("ticks"), static_cast<long long>(rate * run.Number("seconds") + 2));
    EXPECT_NEAR(run.Number("game_seconds"), run.Count("ticks") / rate, 0.01);
    EXPECT_EQ(run.Count("stack_walk_loop"), 1) << "unwinding through the engine loop's frame";
    EXPECT_EQ(run.Count("stack_walk_timer"), 1) << "unwinding through WantUpdate's frame";
  }
}

TEST(GameLoop, LimitFpsDecidesWhetherIdlePassesDraw) {
  const GameRun limited = RunGame(GameExe(), {L"--rate", L"60", L"--seconds", L"0.5", L"--limit-fps", L"1"});
  ExpectCleanExit(limited);
  EXPECT_GT(limited.Count("spin_passes"), 0);
  EXPECT_EQ(limited.Count("passes") - limited.Count("spin_passes"), limited.Count("frames"));

  const GameRun unlimited = RunGame(GameExe(), {L"--rate", L"60", L"--seconds", L"0.5", L"--limit-fps", L"0"});
  ExpectCleanExit(unlimited);
  EXPECT_EQ(unlimited.Count("spin_passes"), 0);
  EXPECT_EQ(unlimited.Count("frames"), unlimited.Count("passes"));
  EXPECT_GT(unlimited.Count("frames"), unlimited.Count("ticks"));
}

TEST(GameLoop, StopsAfterTheRequestedFrames) {
  const GameRun run = RunGame(GameExe(), {L"--frames", L"25", L"--rate", L"100"});
  ExpectCleanExit(run);
  EXPECT_EQ(run.Count("frames"), 25);
  ExpectFramesPresented(run);
}

TEST(GameLoop, PassLimitCapsTicksPerPass) {
  // 2000 ticks per second with 1 ms of work in each of five zones per tick:
  // the timer is always behind, so passes hit the limit.
  const GameRun run = RunGame(GameExe(), {L"--rate", L"2000", L"--pass-limit", L"3", L"--work-us", L"1000", L"--seconds", L"0.5"});
  ExpectCleanExit(run);
  EXPECT_EQ(run.Count("pass_limit"), 3);
  EXPECT_EQ(run.Count("max_ticks_per_pass"), 3);
}

TEST(GameLoop, OptionalPartsRunOnlyWhenAsked) {
  struct Case {
    std::vector<std::wstring> args;
    const char* counter;
    bool expectActivity;
  };
  const Case table[] = {
      {{L"--profiler", L"1"}, "profiler_zones", true},
      {{L"--profiler", L"0"}, "profiler_zones", false},
      {{L"--workers", L"2"}, "worker_zones", true},
      {{L"--workers", L"0"}, "worker_zones", false},
      {{L"--update-log", L"1"}, "update_logs", true},
      {{L"--update-log", L"0"}, "update_logs", false},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(testing::Message() << c.counter << (c.expectActivity ? " on" : " off"));
    std::vector<std::wstring> args = c.args;
    args.insert(args.end(), {L"--seconds", L"0.3"});
    const GameRun run = RunGame(GameExe(), args);
    ExpectCleanExit(run);
    if (c.expectActivity) {
      EXPECT_GT(run.Count(c.counter), 0);
    } else {
      EXPECT_EQ(run.Count(c.counter), 0);
    }
  }
}

TEST(GameLoop, DrawsThroughARealGlContextOnlyWhenAsked) {
  const GameRun windowed = RunGame(GameExe(), {L"--window", L"1", L"--frames", L"20"});
  ExpectCleanExit(windowed);
  EXPECT_EQ(windowed.Count("gl"), 1) << "needs a display (Xvfb)";
  EXPECT_EQ(windowed.Count("frames"), 20);
  ExpectFramesPresented(windowed);

  const GameRun headless = RunGame(GameExe(), {L"--frames", L"5"});
  ExpectCleanExit(headless);
  EXPECT_EQ(headless.Count("gl"), 0);
}

TEST(GameLoop, ZeroSecondsOnlyLoads) {
  const GameRun run = RunGame(GameExe(), {L"--seconds", L"0"});
  ExpectCleanExit(run);
  EXPECT_EQ(run.Count("passes"), 0);
  EXPECT_EQ(run.Count("ticks"), 0);
}

TEST(GameLoop, RefusesAnUnknownOption) {
  const GameRun run = RunGame(GameExe(), {L"--no-such-option", L"1"});
  ASSERT_TRUE(run.finished);
  EXPECT_NE(run.exitCode, 0u);
  EXPECT_TRUE(run.summary.empty());
}

}  // namespace
}  // namespace standin_test
