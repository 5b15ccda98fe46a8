/*
 * Checks JobRing with a real second thread: the tests post jobs and a render thread runs them
 * through RunNext. Jobs are numbered from 1 in posting order, and waiting for a number blocks
 * until that job is done or, with WaitForDoneOrRelease, until a release counter is published.
 */
#include "render/job_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/render/native_ring_events.h"

namespace tamrisk {
namespace {

// A render thread over a ring, stopped by a last job.
class RingFixture : public testing::Test {
 protected:
  void SetUp() override {
    ring_.SetSpinTicks(0, 0);
    render_ = std::thread([this] {
      while (!stop_.load()) ring_.RunNext();
    });
  }
  void TearDown() override {
    // With size 0 the job gets the pointer itself, here &stop_. Because a job sets the flag, the
    // loop sees it right after that RunNext returns and does not start another.
    ring_.WaitForDone(ring_.Post([](void* stop) { static_cast<std::atomic<bool>*>(stop)->store(true); }, &stop_, 0));
    render_.join();
  }

  // Declared before ring_, which is constructed with it and is destroyed first.
  NativeRingEvents events_;
  JobRing ring_{events_};
  std::atomic<bool> stop_{false};
  std::thread render_;
};

struct Gate {
  std::atomic<bool> open{false};
};

void WaitAtGate(void* gate) {
  while (!static_cast<Gate*>(gate)->open.load()) std::this_thread::yield();
}

TEST_F(RingFixture, InlineDataIsACopyTakenAtPosting) {
  std::vector<int> seen;
  struct Data {
    std::vector<int>* seen;
    int value;
  };
  Data data{&seen, 1};
  const auto record = [](void* raw) {
    auto* d = static_cast<Data*>(raw);
    d->seen->push_back(d->value);
  };
  ring_.Post(record, &data, sizeof data);
  data.value = 2;  // after posting: the job keeps 1
  const uint64_t n = ring_.Post(record, &data, sizeof data);
  ring_.WaitForDone(n);
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(ring_.Done(), 2u);
}

TEST_F(RingFixture, ANinthJobWaitsUntilTheFirstIsDone) {
  Gate gate;
  ring_.Post(WaitAtGate, &gate, 0);
  // With the blocked job these fill all eight slots. Job 9 needs slot 9 & 7 = 1, the slot of job
  // 1.
  for (int i = 0; i < 7; ++i) ring_.Post([](void*) {}, nullptr, 0);
  std::atomic<bool> ninthPosted{false};
  std::thread poster([&] {
    ring_.Post([](void*) {}, nullptr, 0);
    ninthPosted.store(true);
  });
  // Gives the poster time to reach Post. A slow start cannot make the check below fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(ninthPosted.load());  // slot 1 & 7 is still the blocked job's
  gate.open.store(true);
  poster.join();
  EXPECT_TRUE(ninthPosted.load());
  ring_.WaitForDone(9);
  EXPECT_EQ(ring_.Done(), 9u);
}

TEST_F(RingFixture, AFrameWaitEndsAtTheReleasePointBeforeTheJobIsDone) {
  struct Frame {
    JobRing* ring;
    RingCounter* released;
    Gate finish;
  };
  RingCounter released;
  Frame frame{&ring_, &released, {}};
  const uint64_t n = ring_.Post(
      [](void* raw) {
        auto* f = static_cast<Frame*>(raw);
        f->ring->Publish(*f->released, 1);
        WaitAtGate(&f->finish);
      },
      &frame, 0);
  ring_.WaitForDoneOrRelease(n, released);
  EXPECT_EQ(released.Load(), 1u);
  EXPECT_LT(ring_.Done(), n);
  frame.finish.open.store(true);
  // The job uses frame and released, which are locals, so it must end before they do.
  ring_.WaitForDone(n);
}

}  // namespace
}  // namespace tamrisk
