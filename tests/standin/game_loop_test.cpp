// The stand-in game without a plugin: its loop runs the configured logic
// timer, draws and presents, and exits with code 0.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "tests/standin/game_paths.h"
#include "tests/standin/game_process.h"

namespace standin_test {
namespace {

// ASSERT leaves only this helper, not the test that called it, so the test's later checks still
// run after a failure here. An empty summary makes Count return -1 for any key.
void ExpectCleanExit(const GameRun& run) {
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  ASSERT_FALSE(run.summary.empty()) << "no summary line in: " << run.output;
}

// Every drawn frame goes through the present slot into SDL2.dll.
void ExpectFramesPresented(const GameRun& run) {
  // Needed besides the two comparisons: if the counters were missing, Count would give -1 for all
  // of them and they would compare as equal.
  EXPECT_GT(run.Count("frames"), 0);
  EXPECT_EQ(run.Count("presents"), run.Count("frames"));
  EXPECT_EQ(run.Count("sdl_swaps"), run.Count("frames"));
}

// Checks the tick count from both sides, then that the game's own clock advanced by ticks divided
// by rate, with LimitFPS on and off.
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
    // Uses the seconds the run reports rather than those requested, since a run may overshoot. At
    // 240 per second and 1.05 s measured, the limit is 252 + 2 = 254 ticks.
    EXPECT_LE(run.Count("ticks"), static_cast<long long>(rate * run.Number("seconds") + 2));
    // The tolerance of 0.01 s is below one tick at 60 per second (0.0167 s), so a whole missing
    // tick shows there.
    EXPECT_NEAR(run.Number("game_seconds"), run.Count("ticks") / rate, 0.01);
    EXPECT_EQ(run.Count("stack_walk_loop"), 1) << "unwinding through the engine loop's frame";
    EXPECT_EQ(run.Count("stack_walk_timer"), 1) << "unwinding through WantUpdate's frame";
  }
}

TEST(GameLoop, LimitFpsDecidesWhetherIdlePassesDraw) {
  const GameRun limited = RunGame(GameExe(), {L"--rate", L"60", L"--seconds", L"0.5", L"--limit-fps", L"1"});
  ExpectCleanExit(limited);
  EXPECT_GT(limited.Count("spin_passes"), 0);
  // With the limit on, a pass either draws or counts as a spin pass, so taking the spins away must
  // leave exactly the frames.
  EXPECT_EQ(limited.Count("passes") - limited.Count("spin_passes"), limited.Count("frames"));

  const GameRun unlimited = RunGame(GameExe(), {L"--rate", L"60", L"--seconds", L"0.5", L"--limit-fps", L"0"});
  ExpectCleanExit(unlimited);
  EXPECT_EQ(unlimited.Count("spin_passes"), 0);
  EXPECT_EQ(unlimited.Count("frames"), unlimited.Count("passes"));
  // With the limit off, passes without a due tick draw as well, which puts the frames ahead of the
  // roughly 30 ticks of this run.
  EXPECT_GT(unlimited.Count("frames"), unlimited.Count("ticks"));
}

// Gives no --seconds, so the frame count is what ends the run, and it must stop at exactly 25
// rather than one pass later.
TEST(GameLoop, StopsAfterTheRequestedFrames) {
  const GameRun run = RunGame(GameExe(), {L"--frames", L"25", L"--rate", L"100"});
  ExpectCleanExit(run);
  EXPECT_EQ(run.Count("frames"), 25);
  ExpectFramesPresented(run);
}

// One tick costs at least 5 ms of work, in which 2000 per second makes ten more fall due, so the
// backlog cannot be worked off.
TEST(GameLoop, PassLimitCapsTicksPerPass) {
  // 2000 ticks per second with 1 ms of work in each of five zones per tick:
  // the timer is always behind, so passes hit the limit.
  const GameRun run = RunGame(GameExe(), {L"--rate", L"2000", L"--pass-limit", L"3", L"--work-us", L"1000", L"--seconds", L"0.5"});
  ExpectCleanExit(run);
  EXPECT_EQ(run.Count("pass_limit"), 3);
  // Equality checks both directions: a pass did reach the limit, and none went past it.
  EXPECT_EQ(run.Count("max_ticks_per_pass"), 3);
}

// Each counter is tried with its option on and off. The off rows expect exactly 0, so a counter
// missing from the summary, which reads as -1, fails them too.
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

// The first run asks for a window and must report a GL context. The second leaves the option out,
// which shows that running without one is the default.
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

// OnDraw, RenderAll and PostRender go through their sites with the arguments
// the loop meant, all on the main thread when no plugin moves them.
TEST(GameLoop, DrawsThroughTheSceneAndUpdaterSites) {
  // --main-gl-every is passed although there is no window, so the run also shows that this option
  // issues no GL calls on its own.
  const GameRun run = RunGame(GameExe(), {L"--frames", L"30", L"--rate", L"120", L"--main-gl-every", L"2"});
  ExpectCleanExit(run);
  ExpectFramesPresented(run);
  EXPECT_EQ(run.Count("frames"), 30);
  EXPECT_EQ(run.Count("bad_arguments"), 0);
  EXPECT_EQ(run.Count("first_offthread_frame"), 0);
  EXPECT_EQ(run.Count("wrong_context_gl"), 0) << "no GL without a window";
  for (const char* key : {"frame_p50_us", "tick_us", "renderall_us", "present_us"}) {
    // Timings vary with the machine, so the check is only that each was reported: Number returns
    // -1 for a missing key.
    EXPECT_GE(run.Number(key), 0) << key;
  }
}

// With a real window and the game alone, every GL call runs on the game's own
// context, each frame shows what the tick before it uploaded, and the
// present's messages reach the window procedure without a hang.
TEST(GameLoop, RendersOnItsOwnContextWhatItUploaded) {
  struct Case {
    std::vector<std::wstring> args;
    long long uploadsPerTick;
    long long messagesPerFrame;
  };
  // The last row expects one message per frame although it passes --present-sends 2, so that value
  // must not be read as a message count.
  const Case table[] = {
      {{L"--render-gl", L"4", L"--uploads", L"2"}, 2, 0},
      {{L"--uploads", L"64", L"--main-gl-every", L"3", L"--tick-us", L"200"}, 64, 0},
      {{L"--present-sends", L"1"}, 0, 1},
      {{L"--present-sends", L"2", L"--uploads", L"1", L"--render-gl", L"100"}, 1, 1},
  };
  // A fixed frame count makes the totals exact: 64 uploads per tick over 30 frames must come to
  // 1920.
  constexpr long long kFrames = 30;
  for (const Case& c : table) {
    std::vector<std::wstring> args = c.args;
    std::wstring shown;
    for (const std::wstring& arg : args) shown += arg + L" ";
    SCOPED_TRACE(testing::Message() << std::string(shown.begin(), shown.end()));
    args.insert(args.end(), {L"--window", L"1", L"--frames", std::to_wstring(kFrames)});
    const GameRun run = RunGame(GameExe(), args);
    ExpectCleanExit(run);
    // Stops the test when there is no context, since the GL counters below would then say nothing
    // about rendering.
    ASSERT_EQ(run.Count("gl"), 1) << "needs a display (Xvfb)";
    ExpectFramesPresented(run);
    EXPECT_EQ(run.Count("wrong_context_gl"), 0);
    EXPECT_EQ(run.Count("bad_arguments"), 0);
    EXPECT_EQ(run.Count("bad_uploads"), 0);
    // LimitFPS: each drawn frame follows a tick, whose uploads it draws.
    EXPECT_EQ(run.Count("uploads"), kFrames * c.uploadsPerTick);
    EXPECT_EQ(run.Count("messages"), kFrames * c.messagesPerFrame);
  }
}

// One parsed line of the thread report. The thread's name is left out because no check uses it.
struct ReportedThread {
  unsigned long id = 0;
  int priority = 0;
  unsigned long long affinity = 0;
  int main = 0;
};

// Takes a line in two parts, the id in front of the name and the other fields from the quote that
// closes it. The name itself is never scanned, so spaces in it do no harm. Lines that fit neither
// part, such as the summary, are skipped.
std::vector<ReportedThread> ThreadLines(const std::string& output) {
  std::vector<ReportedThread> threads;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    ReportedThread t;
    // Points at the name's closing quote, where the second scan starts.
    const size_t name = line.find("\" priority=");
    if (std::sscanf(line.c_str(), "thread: id=%lu name=\"", &t.id) != 1 || name == std::string::npos) continue;
    // All three fields must convert. A line cut short is dropped rather than kept with zeros in
    // the fields that were not read.
    if (std::sscanf(line.c_str() + name, "\" priority=%d affinity=0x%llx main=%d", &t.priority, &t.affinity, &t.main) == 3)
      threads.push_back(t);
  }
  return threads;
}

// Raises only the main thread to priority 2 and then looks for that value among all reported
// threads: it must appear once, on the line marked main, while the others stay at 0.
TEST(GameLoop, ThreadReportShowsEachThreadsPriorityAndAffinity) {
  const GameRun run =
      RunGame(GameExe(), {L"--frames", L"5", L"--workers", L"2", L"--main-priority", L"2", L"--thread-report", L"1"});
  ExpectCleanExit(run);
  const std::vector<ReportedThread> threads = ThreadLines(run.output);
  // A lower bound, because the process may hold threads besides the main one and the two workers.
  ASSERT_GE(threads.size(), 3u) << "the main thread and two workers: " << run.output;
  int raised = 0;
  for (const ReportedThread& t : threads) {
    SCOPED_TRACE(t.id);
    EXPECT_NE(t.affinity, 0u);
    if (t.priority == 2) {
      ++raised;
      EXPECT_EQ(t.main, 1);
    } else {
      EXPECT_EQ(t.priority, 0);
    }
  }
  EXPECT_EQ(raised, 1) << "only the main thread's priority was set";
}

// The game must still exit with code 0 and print its summary. Zeros rather than -1 show that the
// counters were reported and the loop made no pass.
TEST(GameLoop, ZeroSecondsOnlyLoads) {
  const GameRun run = RunGame(GameExe(), {L"--seconds", L"0"});
  ExpectCleanExit(run);
  EXPECT_EQ(run.Count("passes"), 0);
  EXPECT_EQ(run.Count("ticks"), 0);
}

TEST(GameLoop, RefusesAnUnknownOption) {
  const GameRun run = RunGame(GameExe(), {L"--no-such-option", L"1"});
  // Must come before the exit code check: RunGame ends a game that hangs with code 99, which is
  // also non-zero and would look like a refusal.
  ASSERT_TRUE(run.finished);
  EXPECT_NE(run.exitCode, 0u);
  EXPECT_TRUE(run.summary.empty());
}

}  // namespace
}  // namespace standin_test
