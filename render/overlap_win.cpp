// Split frames on Windows: the plan's view of the ring and the guards, the two
// release points on the render thread (the end of the renderer's Setup and the
// container update) and the camera frustum hook for frames released at post.
#include <windows.h>

#include "core/log.h"
#include "host/hook_installer.h"
#include "profiler/clock.h"
#include "render/frustum_table.h"
#include "render/guard_sites.h"
#include "render/render_core_win.h"
#include "render/render_guards_win.h"

namespace tamrisk::render_core {
namespace {

using SetupFunction = uint64_t (*)(void*, void*, void*, void*);
using FrustumFunction = const void* (*)(void* camera, void*, void*, void*);

SetupFunction g_setup = nullptr;
FrustumFunction g_frustum = nullptr;
FrustumTable g_frustums;

// The frame being posted, while RunSplitFrame runs.
FrameJobData* g_posting = nullptr;

// Gives the game's frustum getter the shape CapturePostFrustums calls, with an unused context
// first. It goes through the trampoline rather than FrustumReplacement, so a capture is not
// answered from the table it is filling.
const void* GameFrustum(void*, void* camera) { return g_frustum(camera, nullptr, nullptr, nullptr); }

// Connects the plan to the ring, the global counters and the guards. PostFrame and
// CapturePostFrustums work on g_posting, so they are valid only inside RunSplitFrame.
class WindowsSplitHost final : public SplitFrameHost {
 public:
  uint64_t Now() override { return ReadTsc(); }
  // Has to equal what the next Post returns: with 41 jobs posted it gives 42. This holds because
  // only the main thread posts, and only as long as nothing is posted between this call and
  // PostFrame.
  uint64_t NextJob() override { return ring.Posted() + 1; }
  uint64_t PostFrame(const SplitJobFlags& flags) override {
    g_posting->split = true;
    g_posting->cullingOverlaps = flags.culling;
    g_posting->releasedAtPost = flags.releasedAtPost;
    g_posting->palettes = flags.palettes;
    // The flags are written before this call because Post copies the job data into the slot. Later
    // changes to *g_posting would not reach the render thread.
    return ring.Post(FrameJob, g_posting, sizeof *g_posting);
  }
  uint64_t Done() override { return ring.Done(); }
  uint64_t PassReleased() override { return g.passReleased.Load(); }
  uint64_t CullingReleased() override { return g.cullingReleased.Load(); }
  void WaitForDone(uint64_t job) override { ring.WaitForDone(job); }
  void WaitForDoneOrPassRelease(uint64_t job) override { ring.WaitForDoneOrRelease(job, g.passReleased); }
  void WaitForDoneOrCullingRelease(uint64_t job) override { ring.WaitForDoneOrRelease(job, g.cullingReleased); }
  void CountMainWait(uint64_t ticks) override {
    Bump(g.counters.mainWaits);
    Bump(g.counters.mainWaitTicks, ticks);
  }
  // The namespace qualifier matters here and in the forwarders below: an unqualified name would
  // find the member itself and recurse.
  bool ContainerGuardInstalled() override { return render_core::ContainerGuardInstalled(); }
  void ApplyHeldMoves() override { render_core::ApplyHeldMoves(); }
  bool MainBuiltPalettes() override { return render_core::MainBuiltPalettes(); }
  void ClearPending() override { render_core::ClearPending(); }
  void ClearFrustumTable() override { g_frustums.Clear(); }
  bool CapturePostFrustums() override {
    return tamrisk::CapturePostFrustums(static_cast<const uint8_t*>(g_posting->scene), g_frustums, GameFrustum,
                                        nullptr);
  }
  void CaptureEffects(bool withOutlineSetup, uint64_t job) override {
    render_core::CaptureEffects(withOutlineSetup, job);
  }
  void EffectStep() override { render_core::EffectStep(); }
  void CullingOffForTwoWorlds() override {
    LogLine(kWarn, L"Render thread: a frame updated the renderable containers twice (a second world view); culling "
                   L"no longer overlaps the next tick, passes still do");
  }
};

WindowsSplitHost g_host;
// The plan holds these by reference, so when it gives up culling overlap after a second world
// view, g.config itself changes.
OverlapPlan g_plan(g_host, g.markers, g.overlap, g.config);

void AddTimeToRelease() { Bump(g.overlap.timeToReleaseTicks, ReadTsc() - g.jobStartTicks); }

// The pass release point: on the render thread, once the game's Setup returns.
uint64_t SetupReplacement(void* renderer, void* b, void* c, void* d) {
  // The original runs first on whichever thread calls it. Publishing before it returned would let
  // the main thread go on while Setup still reads the containers.
  const uint64_t result = g_setup(renderer, b, c, d);
  if (OnRenderThread()) {
    const uint64_t started = ring.Started();
    // A second view's Setup in the same frame releases nothing new.
    if (g.passReleased.Load() != started) {
      ring.Publish(g.passReleased, started);
      // Culling frames record their time to release in ReleaseAtContainerUpdate or go on at their
      // post, so only pass-released frames are timed here.
      if (g.frameFlags.split && !g.frameFlags.cullingOverlaps) AddTimeToRelease();
    }
  }
  return result;
}

// Frames released at their post draw with the frustums captured then; the main
// thread, while such a frame is drawn, gets them too instead of recomputing
// what the render thread reads.
const void* FrustumReplacement(void* camera, void* b, void* c, void* d) {
  if (const void* frustum = g_frustums.Find(camera)) {
    if (OnRenderThread()) {
      // A render-thread frame that was not released at its post falls through to the game's
      // getter, even when the table holds this camera.
      if (g.frameFlags.releasedAtPost) return frustum;
    } else if (OnMainThread() && ring.Done() < g.markers.lastFrameJob) {
      // Reached only while the last frame job is unfinished: with lastFrameJob 12 and 11 jobs done
      // the captured frustum is returned, with 12 done the game computes it anew. Only these
      // main-thread answers are counted.
      Bump(g.overlap.frustumAnswered);
      return frustum;
    }
  }
  return g_frustum(camera, b, c, d);
}

}  // namespace

bool HookGuardSite(uint64_t hostBase, const GuardSite& guard, void* detour, void** trampoline, std::wstring& reason) {
  void* target = reinterpret_cast<void*>(hostBase + guard.site.rva);
  // Only a mismatch refuses the hook; any other result of the check goes on to CreateHook.
  if (CheckPatched(target, guard.site.pattern, guard.site.resumeOffset) == kCodeMismatch) {
    reason = guard.mismatch;
    return false;
  }
  return CreateHook(target, detour, trampoline, guard.site.name, reason);
}

bool HookSiteThroughThunk(uint64_t hostBase, const CodeSite& site, GuardThunkBlock& block, uint32_t thunk,
                          std::wstring& reason) {
  void* trampoline = nullptr;
  // Hook and thunk need each other's address, so this takes two steps: the thunk's address is
  // fetched with a null target to serve as the detour, then the trampoline CreateHook returned
  // becomes the thunk's target.
  if (!CreateHook(reinterpret_cast<void*>(hostBase + site.rva), SetGuardTarget(block, thunk, nullptr), &trampoline,
                  site.name, reason))
    return false;
  SetGuardTarget(block, thunk, trampoline);
  return true;
}

FramePlan PlanFrame() { return g_plan.Plan(CanSplit(), OutlineCount()); }

void RunSplitFrame(const FramePlan& plan, FrameJobData& job) {
  // Set for the length of the call, so that the host's methods can reach the job. As Post copies
  // the data, job need not outlive this function.
  g_posting = &job;
  g_plan.RunSplitFrame(plan);
  g_posting = nullptr;
}

bool SplitFramePending() { return g_plan.SplitFramePending(); }
void WaitForPassRelease() { g_plan.WaitForPassRelease(); }
void ReleaseHeld() { g_plan.ReleaseHeld(); }

// Runs within a render job, since it publishes that job's number. If job 7 is running and
// cullingReleased is already 7, this is a second update in the same frame: it is counted and
// releases nothing, and the plan reads that count to stop overlapping culling.
void ReleaseAtContainerUpdate() {
  if (!g.frameFlags.cullingOverlaps) return;
  const uint64_t started = ring.Started();
  if (SecondContainerUpdate(g.cullingReleased.Load(), started)) {
    Bump(g.overlap.twoWorlds);
    return;
  }
  ring.Publish(g.cullingReleased, started);
  AddTimeToRelease();
}

bool InstallRendererSetupHook(uint64_t hostBase, std::wstring& reason) {
  // The trampoline lands in g_setup, through which SetupReplacement reaches the game's own Setup.
  return HookGuardSite(hostBase, kRendererSetupSite, reinterpret_cast<void*>(SetupReplacement),
                       reinterpret_cast<void**>(&g_setup), reason);
}

bool InstallFrustumHook(uint64_t hostBase, std::wstring& reason) {
  // g_frustum receives the trampoline and serves both FrustumReplacement and the capture at post,
  // so capturing relies on this hook being in place.
  return HookGuardSite(hostBase, kFrustumGetterSite, reinterpret_cast<void*>(FrustumReplacement),
                       reinterpret_cast<void**>(&g_frustum), reason);
}

}  // namespace tamrisk::render_core
