#pragma once
// How far the main thread may run ahead of a frame: whole frames wait for the
// render thread's RenderAll; split frames let the main thread go on once the
// render thread has passed a release point (the end of the renderer's Setup,
// the renderable-container update, or, with every camera's frustum captured,
// the post itself). Only the main thread plans, posts and waits; only the
// render thread advances the release counters.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "render/overlap_report.h"
#include "render/render_config.h"

namespace tamrisk {

// Frame jobs the main thread keeps track of (job numbers; 0 = none).
struct FrameMarkers {
  uint64_t lastFrameJob = 0;
  uint64_t inFlight = 0;          // the frame job left running when the main thread went on
  uint64_t lastCullingFrame = 0;  // the last frame released before the end of its Setup
  uint64_t lastReleasedAtPost = 0;
  // The last frame whose post-release work the main thread has finished; the
  // render thread's effect drawing waits for it.
  std::atomic<uint64_t> releasedFrame{0};
};

struct FramePlan {
  bool split = false;
  bool culling = false;
};

// What the frame job carries for a split frame.
struct SplitJobFlags {
  bool culling = false;
  bool releasedAtPost = false;
  bool palettes = false;
};

// The render thread, the ring and the guards as a split frame uses them.
class SplitFrameHost {
 public:
  virtual uint64_t Now() = 0;  // time-stamp ticks
  virtual uint64_t NextJob() = 0;
  virtual uint64_t PostFrame(const SplitJobFlags& flags) = 0;
  virtual uint64_t Done() = 0;
  virtual uint64_t PassReleased() = 0;
  virtual uint64_t CullingReleased() = 0;
  virtual void WaitForDone(uint64_t job) = 0;
  virtual void WaitForDoneOrPassRelease(uint64_t job) = 0;
  virtual void WaitForDoneOrCullingRelease(uint64_t job) = 0;
  virtual void CountMainWait(uint64_t ticks) = 0;
  // The container guard: installed, and the moves it held back.
  virtual bool ContainerGuardInstalled() = 0;
  virtual void ApplyHeldMoves() = 0;
  // Mesh animation: palettes built on the main thread for this frame, or the pending list dropped.
  virtual bool MainBuiltPalettes() = 0;
  virtual void ClearPending() = 0;
  // The frustum table and the post-capture over this frame's scene.
  virtual void ClearFrustumTable() = 0;
  virtual bool CapturePostFrustums() = 0;
  // The effect guards at release.
  virtual void CaptureEffects(bool withOutlineSetup, uint64_t job) = 0;
  virtual void EffectStep() = 0;
  virtual void CullingOffForTwoWorlds() = 0;  // logs the warning

 protected:
  ~SplitFrameHost() = default;
};

class OverlapPlan {
 public:
  // The plan settings in config only go down: install switches levels off, and
  // a second world view switches culling overlap off.
  OverlapPlan(SplitFrameHost& host, FrameMarkers& markers, OverlapCounters& counters, RenderThreadConfig& config)
      : host_(host), markers_(markers), counters_(counters), switches_(config) {}

  // Whether this frame is split and whether its culling overlaps; counts frames
  // kept whole and culling given up for outlines.
  FramePlan Plan(bool effectsAllowSplit, size_t outlineEntries);

  // Posts a split frame and returns once the main thread may go on.
  void RunSplitFrame(const FramePlan& plan);

  // A culling frame is in flight and has not passed its Setup: the containers
  // are still being read.
  bool SplitFramePending();
  void WaitForPassRelease();
  // Before anything the frame in flight may still read is changed.
  void ReleaseHeld();

 private:
  SplitFrameHost& host_;
  FrameMarkers& markers_;
  OverlapCounters& counters_;
  RenderThreadConfig& switches_;
};

// Render thread, at a release point: whether the container update is this
// job's second (two world views) rather than its release.
inline bool SecondContainerUpdate(uint64_t cullingReleased, uint64_t started) { return cullingReleased == started; }

}  // namespace tamrisk
