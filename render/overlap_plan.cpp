#include "render/overlap_plan.h"

namespace tamrisk {
namespace {

// One writer per counter: a plain add, published for the reporter.
void Add(uint64_t& counter, uint64_t amount = 1) {
  __atomic_store_n(&counter, __atomic_load_n(&counter, __ATOMIC_RELAXED) + amount, __ATOMIC_RELAXED);
}

}  // namespace

FramePlan OverlapPlan::Plan(bool effectsAllowSplit, size_t outlineEntries) {
  FramePlan plan;
  plan.split = switches_.overlapPasses && effectsAllowSplit;
  if (plan.split && switches_.overlapCulling) {
    // The outline setup runs in Setup after the container update; with entries
    // it must stay on the render thread, so the frame is released after Setup.
    if (outlineEntries > 0)
      Add(counters_.outlineFrames);
    else
      plan.culling = true;
  }
  if (!plan.split && switches_.overlapPasses) Add(counters_.framesKeptWhole);
  return plan;
}

bool OverlapPlan::SplitFramePending() {
  const uint64_t frame = markers_.lastCullingFrame;
  return frame != 0 && host_.PassReleased() < frame && host_.Done() < frame;
}

void OverlapPlan::WaitForPassRelease() {
  const uint64_t frame = markers_.lastCullingFrame;
  if (frame != 0) host_.WaitForDoneOrPassRelease(frame);
}

void OverlapPlan::ReleaseHeld() {
  if (!host_.ContainerGuardInstalled()) return;
  if (SplitFramePending()) WaitForPassRelease();
  host_.ApplyHeldMoves();
}

void OverlapPlan::RunSplitFrame(const FramePlan& plan) {
  const uint64_t start = host_.Now();
  // Culling frames never overlap the frame before them.
  if (plan.culling && markers_.lastFrameJob != 0) host_.WaitForDone(markers_.lastFrameJob);
  ReleaseHeld();

  SplitJobFlags flags;
  flags.culling = plan.culling;
  flags.palettes = plan.culling && switches_.mainThreadPalettes && host_.MainBuiltPalettes();
  if (!flags.palettes) host_.ClearPending();
  // A frame released at its post may still be answering frustum calls from the
  // table; normally it is long done.
  if (markers_.lastReleasedAtPost != 0 && host_.Done() < markers_.lastReleasedAtPost)
    host_.WaitForDone(markers_.lastReleasedAtPost);
  host_.ClearFrustumTable();

  if (plan.culling && switches_.releaseAtPost && host_.CapturePostFrustums()) {
    flags.releasedAtPost = true;
    // The job does not exist yet: the copy carries the number it will get.
    host_.CaptureEffects(true, host_.NextJob());
  }

  const uint64_t job = host_.PostFrame(flags);
  markers_.lastFrameJob = job;

  if (flags.releasedAtPost) {
    markers_.lastCullingFrame = job;
    markers_.lastReleasedAtPost = job;
    markers_.releasedFrame.store(job, std::memory_order_release);
    host_.EffectStep();
    const uint64_t waited = host_.Now() - start;
    host_.CountMainWait(waited);
    markers_.inFlight = job;
    Add(counters_.framesOverlapped);
    Add(counters_.overlapMainWaitTicks, waited);
    Add(counters_.cullingReleased);
    Add(counters_.releasedAtPost);
    return;
  }

  if (plan.culling) {
    markers_.lastCullingFrame = job;
    host_.WaitForDoneOrCullingRelease(job);
  } else {
    host_.WaitForDoneOrPassRelease(job);
  }
  const uint64_t waited = host_.Now() - start;
  host_.CountMainWait(waited);

  const uint64_t released = plan.culling ? host_.CullingReleased() : host_.PassReleased();
  if (released >= job) {
    host_.CaptureEffects(plan.culling, job);
    markers_.releasedFrame.store(job, std::memory_order_release);
    host_.EffectStep();
  }
  if (host_.Done() < job) {
    markers_.inFlight = job;
    Add(counters_.framesOverlapped);
    Add(counters_.overlapMainWaitTicks, waited);
    if (plan.culling) Add(counters_.cullingReleased);
  }

  if (switches_.overlapCulling && __atomic_load_n(&counters_.twoWorlds, __ATOMIC_RELAXED) > 0) {
    switches_.overlapCulling = false;
    host_.CullingOffForTwoWorlds();
  }
}

}  // namespace tamrisk
