// The stand-in game's virtual calls and GLEW calls without a plugin: each
// phase's slot is reached as often as the game calls it, through the right
// object, and GLEW's variables are called only once glewInit has filled them.
#include <gtest/gtest.h>

#include "tests/standin/game_paths.h"
#include "tests/standin/game_process.h"

namespace standin_test {
namespace {

TEST(VirtualCalls, EachPhasesSlotIsReachedAsOftenAsCalled) {
  const GameRun run = RunGame(GameExe(), {L"--frames", L"30", L"--vcalls", L"4", L"--glew-init", L"twice"});
  ASSERT_TRUE(run.finished) << run.output;
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  // Only the frame count is fixed by the options. The number of ticks can differ between runs, so
  // the expected values are worked out from the run's own count.
  const long long frames = run.Count("frames"), ticks = run.Count("ticks");
  ASSERT_EQ(frames, 30);
  // With zero ticks each per-tick row would compare 0 with 0 and pass without testing anything.
  ASSERT_GT(ticks, 0);
  const struct {
    const char* key;
    long long perFrameOrTick;
    // Chooses the factor: vcalls_draw must be 4 * 30 = 120, while vcalls_tick must be 4 times the
    // ticks of this run.
    bool perTick;
  } table[] = {
      {"vcalls_outside", 4, false},      {"vcalls_engine", 4, false},         {"vcalls_variable", 4, false},
      {"vcalls_draw", 4, false},         {"vcalls_render", 4, false},         {"vcalls_callback", 4, false},
      {"vcalls_present", 4, false},      {"vcalls_worker_render", 4, false},  {"vcalls_tick", 4, true},
      {"vcalls_worker_tick", 4, true},   {"lamp_21", 4, true},                {"lamp_32", 4, true},
      {"lamp_46", 4, true},              {"lamp_collide_21", 4, true},        {"lamp_collide_32", 4, true},
      {"lamp_collide_46", 4, true},      {"sdl_gl_tick", 1, true},            {"sdl_gl_worker", 1, true},
      {"glew_calls_render", 5, false},   {"glew_calls_worker", 5, false},
  };
  long long vcalls = 0;
  for (const auto& row : table) {
    SCOPED_TRACE(row.key);
    EXPECT_EQ(run.Count(row.key), row.perFrameOrTick * (row.perTick ? ticks : frames));
    // The first letter leaves out the sdl_ and glew_ rows, which are not part of vcalls_made. The
    // other 16 rows add up to 960 + 32 * ticks here. A new row's key must keep to this naming or
    // the sum goes wrong.
    if (row.key[0] != 's' && row.key[0] != 'g') vcalls += run.Count(row.key);
  }
  EXPECT_EQ(run.Count("vcalls_made"), vcalls) << "every call reached the slot it was made through";
  EXPECT_EQ(run.Count("vcall_wrong_objects"), 0) << "each slot got its own object, the lamp's second base at +0x58";
  EXPECT_EQ(run.Count("glew_inits"), 2) << "before the plugins and at the loop's start";
  // Both rows are 5 * 30 = 150, so 300 calls must have arrived.
  EXPECT_EQ(run.Count("glew_reached"), run.Count("glew_calls_render") + run.Count("glew_calls_worker"));
}

TEST(VirtualCalls, NoneByDefaultAndNoGlewCallsWithoutGlewInit) {
  const GameRun run = RunGame(GameExe(), {L"--frames", L"10", L"--glew-init", L"never"});
  ASSERT_TRUE(run.finished) << run.output;
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  // No --vcalls option is given here, so this checks the default.
  EXPECT_EQ(run.Count("vcalls_made"), 0);
  EXPECT_EQ(run.Count("sdl_gl_tick"), 0);
  EXPECT_EQ(run.Count("glew_inits"), 0);
  EXPECT_EQ(run.Count("glew_calls_render"), 0) << "the variables stay null";
  EXPECT_EQ(run.Count("glew_reached"), 0);
}

}  // namespace
}  // namespace standin_test
