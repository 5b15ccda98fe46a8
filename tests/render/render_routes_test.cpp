/*
 * Checks the functions that decide where a frame, a slot call or a dispatch message goes, from
 * whether the install is complete, whether the caller is the main thread, and the render state.
 * Also checks the count of clean serial frames that leads to the move to the render thread, and
 * which moves are logged.
 */
#include "render/render_routes.h"

#include <gtest/gtest.h>

namespace tamrisk {
namespace {

struct RouteCase {
  bool installed;
  bool onMain;
  uint8_t state;
  FrameRoute frame;
  CallRoute slot;         // synchronous present
  CallRoute asyncSlot;    // with AsyncPresent
  CallRoute dispatchGl;   // message type 3, passes not overlapping
};

// Hooks and slots of an install that failed part-way may be live: they must
// forward, whatever the state, as must calls from other threads.
TEST(RenderRoutes, EveryCallFollowsInstallThreadAndState) {
  // Without a complete install, or off the main thread, the state no longer matters. While idle
  // the frame route alone is special; calls still go to the game. Once stopped, everything does.
  const RouteCase cases[] = {
      {false, true, kRenderIdle, FrameRoute::kGame, CallRoute::kGame, CallRoute::kGame, CallRoute::kGame},
      {false, true, kRenderSerial, FrameRoute::kGame, CallRoute::kGame, CallRoute::kGame, CallRoute::kGame},
      {false, true, kRenderOnThread, FrameRoute::kGame, CallRoute::kGame, CallRoute::kGame, CallRoute::kGame},
      {true, false, kRenderSerial, FrameRoute::kGame, CallRoute::kGame, CallRoute::kGame, CallRoute::kGame},
      {true, false, kRenderOnThread, FrameRoute::kGame, CallRoute::kGame, CallRoute::kGame, CallRoute::kGame},
      {true, true, kRenderIdle, FrameRoute::kFirstFrame, CallRoute::kGame, CallRoute::kGame, CallRoute::kGame},
      {true, true, kRenderSerial, FrameRoute::kSerial, CallRoute::kGuardsOff, CallRoute::kGuardsOff,
       CallRoute::kGuardsOff},
      {true, true, kRenderOnThread, FrameRoute::kRender, CallRoute::kRenderThread, CallRoute::kRenderThreadAsync,
       CallRoute::kRenderThread},
      {true, true, kRenderStopped, FrameRoute::kGame, CallRoute::kGame, CallRoute::kGame, CallRoute::kGame},
  };
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "installed " << c.installed << ", main " << c.onMain << ", state "
                                    << RenderStateName(c.state));
    const CallSite site{c.installed, c.onMain, c.state};
    EXPECT_EQ(RouteFrame(site), c.frame);
    EXPECT_EQ(RouteSlotCall(site, false), c.slot);
    // Asynchronous present changes the answer only for the state on the render thread.
    EXPECT_EQ(RouteSlotCall(site, true), c.asyncSlot);
    EXPECT_EQ(RouteDispatch(site, 3, false), c.dispatchGl);
  }
}

TEST(RenderRoutes, DispatchRoutesOnlyTheGlMessageAndNotWhilePassesOverlap) {
  const CallSite render{true, true, kRenderOnThread};
  EXPECT_EQ(RouteDispatch(render, 2, false), CallRoute::kGame);
  EXPECT_EQ(RouteDispatch(render, 4, false), CallRoute::kGame);
  EXPECT_EQ(RouteDispatch(render, 3, true), CallRoute::kGame);
  // While serial, overlapping passes do not change the route of message 3.
  EXPECT_EQ(RouteDispatch({true, true, kRenderSerial}, 3, true), CallRoute::kGuardsOff);
}

TEST(SerialRunTest, TheSixtiethCleanFrameMovesAndOneGlCallStartsAgain) {
  SerialRun run;
  // The run needs 60 clean frames in a row: the first 59 answer false.
  for (int frame = 1; frame < 60; ++frame) ASSERT_FALSE(run.CountFrame(false)) << frame;
  EXPECT_TRUE(run.CountFrame(false));

  run.Reset();
  for (int frame = 1; frame <= 59; ++frame) run.CountFrame(false);
  EXPECT_FALSE(run.CountFrame(true));  // the 60th frame saw main-thread GL
  EXPECT_EQ(run.Length(), 0u);
  // The GL call put the length back to 0, so a full 60 frames are needed again, not one more.
  for (int frame = 1; frame < 60; ++frame) ASSERT_FALSE(run.CountFrame(false));
  EXPECT_TRUE(run.CountFrame(false));
}

TEST(SerialRunTest, MovesAreLoggedForTheFirstTwentyThenEveryHundredth) {
  std::vector<uint64_t> logged;
  // 0 is left out; after 20 the next one logged is 100.
  for (uint64_t count = 0; count <= 300; ++count)
    if (ShouldLogMove(count)) logged.push_back(count);
  std::vector<uint64_t> expected;
  for (uint64_t count = 1; count <= 20; ++count) expected.push_back(count);
  expected.insert(expected.end(), {100, 200, 300});
  EXPECT_EQ(logged, expected);
}

}  // namespace
}  // namespace tamrisk
