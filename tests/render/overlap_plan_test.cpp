/*
 * Checks the order in which the overlap plan waits, copies, clears and posts for a split frame,
 * and the markers and counters it leaves. The plan calls a fake host that logs these steps and
 * whose waits move the job's progress on at once, so a single thread plays both sides. Job numbers
 * start at 1, and 0 stands for no job. Some tests run one frame to leave a job in flight, empty
 * the log, and then compare what the next frame logs.
 */
#include "render/overlap_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamrisk {
namespace {

// The ring and the guards as the plan sees them. The render thread is played
// by the waits: a wait for a release point finds the job there (or, with
// finishBeforeRelease, finds it done without having passed it).
class FakeHost final : public SplitFrameHost {
 public:
  std::vector<std::string> log;
  uint64_t posted = 0, done = 0, passReleased = 0, cullingReleased = 0;
  bool finishBeforeRelease = false;
  bool containerGuard = true;
  bool captureSucceeds = true;
  SplitJobFlags lastFlags;

  uint64_t Now() override { return now_ += 10; }
  // Must agree with what PostFrame returns next: a copy made before the post is labelled with this
  // number.
  uint64_t NextJob() override { return posted + 1; }
  uint64_t PostFrame(const SplitJobFlags& flags) override {
    lastFlags = flags;
    Log("post " + std::to_string(posted + 1));
    return ++posted;
  }
  uint64_t Done() override { return done; }
  uint64_t PassReleased() override { return passReleased; }
  uint64_t CullingReleased() override { return cullingReleased; }
  void WaitForDone(uint64_t job) override {
    Log("wait done " + std::to_string(job));
    // The maximum keeps a wait for an older job from moving done back.
    done = std::max(done, job);
  }
  void WaitForDoneOrPassRelease(uint64_t job) override {
    Log("wait pass " + std::to_string(job));
    Reach(passReleased, job);
  }
  void WaitForDoneOrCullingRelease(uint64_t job) override {
    Log("wait culling " + std::to_string(job));
    Reach(cullingReleased, job);
  }
  void CountMainWait(uint64_t) override { ++mainWaits; }
  bool ContainerGuardInstalled() override { return containerGuard; }
  void ApplyHeldMoves() override { Log("apply moves"); }
  bool MainBuiltPalettes() override { return true; }
  void ClearPending() override { Log("clear pending"); }
  void ClearFrustumTable() override { Log("clear frustums"); }
  bool CapturePostFrustums() override {
    Log("capture frustums");
    return captureSucceeds;
  }
  void CaptureEffects(bool withOutlineSetup, uint64_t job) override {
    Log(std::string(withOutlineSetup ? "capture effects with outlines " : "capture effects ") + std::to_string(job));
  }
  void EffectStep() override { Log("effect step"); }
  void CullingOffForTwoWorlds() override { Log("culling off"); }

  int mainWaits = 0;

  // The log from the first entry that starts with `from`.
  std::vector<std::string> From(const std::string& from) const {
    // rfind from position 0 matches only at the start of an entry. Without a match the list is
    // empty, so a comparison with expected steps fails.
    for (size_t i = 0; i < log.size(); ++i)
      if (log[i].rfind(from, 0) == 0) return {log.begin() + static_cast<long>(i), log.end()};
    return {};
  }

 private:
  void Log(std::string entry) { log.push_back(std::move(entry)); }
  void Reach(uint64_t& release, uint64_t job) {
    // A job already done or past the point changes nothing. Otherwise just one of the two numbers
    // moves, so the plan can tell a released job from a finished one after the same wait.
    if (done >= job || release >= job) return;
    if (finishBeforeRelease)
      done = job;
    else
      release = job;
  }
  uint64_t now_ = 0;
};

struct Fixture {
  FakeHost host;
  FrameMarkers markers;
  OverlapCounters counters;
  RenderThreadConfig config;
  // Declared last because it is built from the four members above. It is built before the
  // constructor body fills config, and a test reads config for a change the plan makes, so it has
  // to share these objects and not copy them.
  OverlapPlan plan{host, markers, counters, config};

  explicit Fixture(bool culling = false, bool releaseAtPost = false) {
    config.overlapPasses = true;
    config.overlapCulling = culling;
    config.releaseAtPost = releaseAtPost;
    config.mainThreadPalettes = true;
  }
};

TEST(OverlapPlan, DecidesSplitAndCullingPerFrame) {
  struct Case {
    bool passes, culling, effectsAllow;
    size_t outlines;
    bool split, cullingFrame;
    uint64_t keptWhole, forOutlines;
  };
  // The effects check comes before the outline check: in the last row both stand against the
  // frame, and it counts as kept whole and not as an outline frame.
  const Case cases[] = {
      {false, false, true, 0, false, false, 0, 0},  // nothing overlaps: not even counted as kept whole
      {true, false, true, 0, true, false, 0, 0},
      {true, false, false, 0, false, false, 1, 0},  // too many glow entities
      {true, true, true, 0, true, true, 0, 0},
      {true, true, true, 3, true, false, 0, 1},  // outlines: released at the end of Setup
      {true, true, false, 3, false, false, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "passes " << c.passes << " culling " << c.culling << " effects "
                                    << c.effectsAllow << " outlines " << c.outlines);
    Fixture f(c.culling);
    f.config.overlapPasses = c.passes;
    const FramePlan plan = f.plan.Plan(c.effectsAllow, c.outlines);
    EXPECT_EQ(plan.split, c.split);
    EXPECT_EQ(plan.culling, c.cullingFrame);
    EXPECT_EQ(f.counters.framesKeptWhole, c.keptWhole);
    EXPECT_EQ(f.counters.outlineFrames, c.forOutlines);
  }
}

TEST(OverlapPlan, PassSplitFrameCopiesEffectsAfterSetupAndStaysInFlight) {
  Fixture f;
  f.plan.RunSplitFrame({true, false});
  const std::vector<std::string> expected = {"apply moves", "clear pending", "clear frustums", "post 1",
                                             "wait pass 1", "capture effects 1", "effect step"};
  EXPECT_EQ(f.host.log, expected);
  EXPECT_FALSE(f.host.lastFlags.culling);
  // The config and the host both allow palettes here, yet a frame without culling does not carry
  // the flag.
  EXPECT_FALSE(f.host.lastFlags.palettes);
  EXPECT_EQ(f.markers.releasedFrame.load(), 1u);
  EXPECT_EQ(f.markers.inFlight, 1u);
  EXPECT_EQ(f.markers.lastCullingFrame, 0u);
  EXPECT_EQ(f.counters.framesOverlapped, 1u);
  EXPECT_EQ(f.counters.cullingReleased, 0u);
  EXPECT_EQ(f.host.mainWaits, 1);
}

TEST(OverlapPlan, CullingFrameWaitsForTheFrameStillRunningBeforeItIsPosted) {
  Fixture f(true);
  f.plan.RunSplitFrame({true, false});  // job 1 left running past its Setup
  ASSERT_EQ(f.host.done, 0u);
  f.host.log.clear();
  f.plan.RunSplitFrame({true, true});
  // Job 1 has passed its release point but is not done, and that is not enough for a culling
  // frame: the wait for done stands before the held moves and the clearing.
  const std::vector<std::string> expected = {"wait done 1",     "apply moves",   "clear frustums",
                                             "post 2",          "wait culling 2", "capture effects with outlines 2",
                                             "effect step"};
  EXPECT_EQ(f.host.log, expected);
  EXPECT_TRUE(f.host.lastFlags.culling);
  EXPECT_TRUE(f.host.lastFlags.palettes);  // built on the main thread: the pending list stays
  EXPECT_EQ(f.markers.lastCullingFrame, 2u);
  EXPECT_EQ(f.counters.cullingReleased, 1u);
  EXPECT_EQ(f.counters.framesOverlapped, 2u);
}

TEST(OverlapPlan, ReleasedAtPostCapturesBeforeThePostWithTheJobNumberItGets) {
  Fixture f(true, true);
  // With four jobs posted, NextJob gives 5, the copy is labelled 5 and the post then returns 5.
  // Job 4 is already done, but the plan still asks for the wait.
  f.host.posted = 4;
  f.host.done = 4;
  f.markers.lastFrameJob = 4;
  f.plan.RunSplitFrame({true, true});
  const std::vector<std::string> expected = {"wait done 4",  "apply moves", "clear frustums", "capture frustums",
                                             "capture effects with outlines 5", "post 5", "effect step"};
  EXPECT_EQ(f.host.log, expected);
  EXPECT_TRUE(f.host.lastFlags.releasedAtPost);
  // Set without any wait for a release point; the fake's own release numbers are still 0.
  EXPECT_EQ(f.markers.releasedFrame.load(), 5u);
  EXPECT_EQ(f.markers.lastCullingFrame, 5u);
  EXPECT_EQ(f.markers.inFlight, 5u);
  EXPECT_EQ(f.counters.releasedAtPost, 1u);
  EXPECT_EQ(f.counters.cullingReleased, 1u);
}

TEST(OverlapPlan, FailedPostCaptureFallsBackToTheContainerUpdate) {
  Fixture f(true, true);
  f.host.captureSucceeds = false;
  f.plan.RunSplitFrame({true, true});
  // Without the frustums the job is not released at its post, so the effects copy moves to after
  // the culling wait.
  EXPECT_EQ(f.host.From("capture frustums"),
            (std::vector<std::string>{"capture frustums", "post 1", "wait culling 1", "capture effects with outlines 1",
                                      "effect step"}));
  EXPECT_FALSE(f.host.lastFlags.releasedAtPost);
  EXPECT_EQ(f.counters.releasedAtPost, 0u);
}

// A frame released at its post answers frustum calls from the table until it
// is done: the next split frame (here one kept to the end of Setup for its
// outlines) must not clear the table under it.
TEST(OverlapPlan, FrustumTableIsClearedOnlyOnceTheFrameReleasedAtPostIsDone) {
  Fixture f(true, true);
  f.plan.RunSplitFrame({true, true});
  ASSERT_EQ(f.host.done, 0u);
  f.host.log.clear();
  f.plan.RunSplitFrame({true, false});
  // The wait must stand directly before the clearing; From drops the steps logged ahead of it.
  EXPECT_EQ(f.host.From("wait done"),
            (std::vector<std::string>{"wait done 1", "clear frustums", "post 2", "wait pass 2", "capture effects 2",
                                      "effect step"}));
}

TEST(OverlapPlan, JobDoneWithoutPassingItsReleasePointIsNeitherCapturedNorInFlight) {
  Fixture f;
  f.host.finishBeforeRelease = true;
  f.plan.RunSplitFrame({true, false});
  // The wait sets done to 1 and leaves the pass release at 0, so the log ends there, with no copy
  // and no effect step.
  EXPECT_EQ(f.host.From("post"), (std::vector<std::string>{"post 1", "wait pass 1"}));
  EXPECT_EQ(f.markers.releasedFrame.load(), 0u);
  EXPECT_EQ(f.markers.inFlight, 0u);
  EXPECT_EQ(f.counters.framesOverlapped, 0u);
}

TEST(OverlapPlan, SecondWorldViewSwitchesCullingOffOnce) {
  Fixture f(true);
  f.counters.twoWorlds = 1;  // counted by the render thread's second container update
  f.plan.RunSplitFrame({true, true});
  // twoWorlds is still 1 for this frame, and the switch must not be logged again.
  f.plan.RunSplitFrame({true, false});
  EXPECT_FALSE(f.config.overlapCulling);
  EXPECT_TRUE(f.config.overlapPasses);
  EXPECT_EQ(std::count(f.host.log.begin(), f.host.log.end(), "culling off"), 1);
  EXPECT_FALSE(f.plan.Plan(true, 0).culling);
}

TEST(OverlapPlan, ContainerChangesWaitOnlyWhileACullingFrameHasNotPassedSetup) {
  Fixture f(true);
  f.host.finishBeforeRelease = false;
  f.markers.lastCullingFrame = 3;
  f.host.cullingReleased = 3;  // culling done, passes not yet
  EXPECT_TRUE(f.plan.SplitFramePending());
  // The culling release at 3 is not enough, so the wait is for the pass release; the fake moves
  // that to 3, which ends the pending state.
  f.plan.ReleaseHeld();
  EXPECT_EQ(f.host.log, (std::vector<std::string>{"wait pass 3", "apply moves"}));
  EXPECT_FALSE(f.plan.SplitFramePending());

  f.host.log.clear();
  f.markers.lastCullingFrame = 4;
  // The pass release is still 3, so being done is enough by itself.
  f.host.done = 4;
  EXPECT_FALSE(f.plan.SplitFramePending());
  // Without the guard ReleaseHeld neither waits nor applies moves.
  f.host.containerGuard = false;
  f.plan.ReleaseHeld();
  EXPECT_TRUE(f.host.log.empty());
}

}  // namespace
}  // namespace tamrisk
