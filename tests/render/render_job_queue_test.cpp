// The render thread's job-queue redirect: which queue each call goes to, when
// the own queue is built, the engine queue's shape check and the lines.
#include "render/render_job_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>

namespace tamrisk {
namespace {

constexpr uint32_t kRender = 7, kMain = 3;
constexpr uintptr_t kEngineQueue = 0x1000, kOtherQueue = 0x2000, kOwnQueue = 0x3000;

struct Calls {
  int lookUps = 0;
  int builds = 0;
  uintptr_t engineQueue = kEngineQueue;
  uintptr_t built = kOwnQueue;  // what the build returns (0: failed)
};

uintptr_t Route(QueueRedirect& r, Calls& calls, uintptr_t queue, uint32_t thread) {
  return RedirectQueue(
      r, queue, thread,
      [&] {
        ++calls.lookUps;
        return calls.engineQueue;
      },
      [&] {
        ++calls.builds;
        return calls.built;
      });
}

TEST(QueueRedirect, OnlyTheRenderThreadsCallsOnTheEngineQueueMove) {
  struct Step {
    uintptr_t queue;
    uint32_t thread;
    uintptr_t expected;
    int lookUps, builds;  // totals after the step
  };
  const Step steps[] = {
      {kEngineQueue, kMain, kEngineQueue, 0, 0},  // another thread: not even a look-up
      {0, kRender, 0, 0, 0},                      // a null queue
      {kOtherQueue, kRender, kOtherQueue, 1, 0},  // another queue: looked up, not built, unchanged
      {kEngineQueue, kRender, kOwnQueue, 1, 1},   // the first call on the engine's queue builds
      {kEngineQueue, kRender, kOwnQueue, 1, 1},   // then reuses
      {kEngineQueue, kMain, kEngineQueue, 1, 1},  // the main thread keeps the engine's queue
      {kOtherQueue, kRender, kOtherQueue, 1, 1},
      {kOwnQueue, kRender, kOwnQueue, 1, 1},      // the own queue itself passes
  };
  QueueRedirect r;
  r.renderThread = kRender;
  Calls calls;
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Route(r, calls, steps[i].queue, steps[i].thread), steps[i].expected);
    EXPECT_EQ(calls.lookUps, steps[i].lookUps);
    EXPECT_EQ(calls.builds, steps[i].builds);
  }
}

TEST(QueueRedirect, AFailedBuildIsNotRetried) {
  QueueRedirect r;
  r.renderThread = kRender;
  Calls calls;
  calls.built = 0;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Route(r, calls, kEngineQueue, kRender), kEngineQueue);
  EXPECT_EQ(calls.builds, 1);
  EXPECT_EQ(calls.lookUps, 1);
}

TEST(QueueRedirect, AnUnknownEngineQueueRedirectsNothing) {
  QueueRedirect r;
  r.renderThread = kRender;
  Calls calls;
  calls.engineQueue = 0;
  EXPECT_EQ(Route(r, calls, kEngineQueue, kRender), kEngineQueue);
  EXPECT_EQ(Route(r, calls, kOtherQueue, kRender), kOtherQueue);
  EXPECT_EQ(calls.builds, 0);
  EXPECT_EQ(calls.lookUps, 1) << "looked up once";
}

TEST(QueueRedirect, BeforeInstallationNoThreadIsTheRenderThread) {
  QueueRedirect r;  // renderThread 0; real thread ids are never 0
  Calls calls;
  EXPECT_EQ(Route(r, calls, kEngineQueue, kMain), kEngineQueue);
  EXPECT_EQ(calls.lookUps, 0);
}

TEST(OwnQueueWorkers, EngineShapeAndSetting) {
  struct Case {
    QueueShape shape;
    int32_t configured;
    int64_t expected;
  };
  const Case cases[] = {
      {{true, 1024, 6}, 0, 6},  {{true, 1024, 6}, 4, 4},   {{true, 16, 0}, 0, 0},     {{true, 65536, 64}, 0, 64},
      {{true, 15, 6}, 4, -1},   {{true, 65537, 6}, 0, -1}, {{true, 1024, 65}, 4, -1}, {{false, 1024, 6}, 0, -1},
      {{true, 1024, -1}, 4, -1}, {{true, 0, 0}, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.shape.read << " " << c.shape.slots << " " << c.shape.workers << " "
                                    << c.configured);
    EXPECT_EQ(OwnQueueWorkers(c.shape, c.configured), c.expected);
  }
}

TEST(RenderJobsLine, BeforeAndAfterTheBuild) {
  const RenderJobCounters later{130, 44, 43, 900}, earlier{10, 4, 3, 100};
  const RenderJobCounters window = later - earlier;
  EXPECT_EQ(window.jobs, 120u);
  EXPECT_EQ(window.waitTicks, 800u);
  EXPECT_EQ(RenderJobsLine(true, 4, window, 1.254),
            "  render jobs: own queue, 4 workers | 120 jobs, 40 kicks, 40 waits, 1.25 ms in Wait");
  EXPECT_EQ(RenderJobsLine(false, 4, RenderJobCounters{}, 0),
            "  render jobs: queue not built yet, 0 workers | 0 jobs, 0 kicks, 0 waits, 0.00 ms in Wait");
  EXPECT_EQ(OwnQueueBuiltLine(6, 1024, 0.34),
            "Render jobs: the render thread's job queue has 6 workers and 1024 slots (built in 0.3 ms)");
}

}  // namespace
}  // namespace tamrisk
