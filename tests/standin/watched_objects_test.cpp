// The stand-in's watched objects without a plugin: every frame draws each
// live object once (half of them on the worker), the box twice and each
// emitter once, always from the tick's state; the decommitted object drops
// out of everything from its frame on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/standin/game_paths.h"
#include "tests/standin/game_process.h"

namespace standin_test {
namespace {

TEST(WatchedObjects, EachFrameDrawsEveryLiveObjectFromTheTicksStateAndLeavesItThere) {
  constexpr long long kObjects = 1100, kFreedAt = 30, kFrames = 60;
  const GameRun run = RunGame(GameExe(), {L"--watched", std::to_wstring(kObjects), L"--free-watched",
                                          std::to_wstring(kFreedAt), L"--frames", std::to_wstring(kFrames)});
  ASSERT_TRUE(run.finished) << run.output;
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  SCOPED_TRACE(run.output);
  ASSERT_EQ(run.Count("frames"), kFrames);
  EXPECT_EQ(run.Count("watched"), kObjects);
  EXPECT_EQ(run.Count("watched_live"), kObjects - 1);
  EXPECT_EQ(run.Count("watched_freed_frame"), kFreedAt);

  const long long drawn = (kFreedAt - 1) * kObjects + (kFrames - kFreedAt + 1) * (kObjects - 1);
  EXPECT_EQ(run.Count("watched_main_calls") + run.Count("watched_worker_calls"), drawn);
  EXPECT_GT(run.Count("watched_worker_calls"), drawn / 3);
  EXPECT_GT(run.Count("watched_main_calls"), drawn / 3);
  EXPECT_EQ(run.Count("watched_box_calls"), 2 * kFrames);
  // Changes count from the second frame on: the first has nothing to compare with.
  const long long firstFrame = kObjects;
  EXPECT_EQ(run.Count("watched_render_changes"), drawn - firstFrame);
  EXPECT_EQ(run.Count("watched_draw_changes"), drawn - firstFrame);
  EXPECT_GE(run.Count("watched_tick_changes"), (run.Count("ticks") - 2) * (kObjects - 1));

  EXPECT_EQ(run.Count("watched_seen_current"), drawn);
  EXPECT_EQ(run.Count("camera_seen_current"), kFrames);
  EXPECT_EQ(run.Count("emitter_seen_current"), 3 * kFrames);
  for (const char* none : {"watched_seen_older", "watched_seen_other", "watched_pointer_written", "watched_after_wrong",
                           "camera_seen_older", "camera_seen_other", "camera_after_wrong", "emitter_seen_older",
                           "emitter_seen_other", "emitter_after_wrong"})
    EXPECT_EQ(run.Count(none), 0) << none;
}

TEST(WatchedObjects, NoneWithoutTheOption) {
  const GameRun run = RunGame(GameExe(), {L"--frames", L"5"});
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_EQ(run.Count("frames"), 5);
  EXPECT_EQ(run.Count("watched"), -1) << run.output;
}

}  // namespace
}  // namespace standin_test
