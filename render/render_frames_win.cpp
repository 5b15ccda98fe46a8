// The main thread's side of the render thread: the RenderAll, dispatch and slot
// replacements, serial and render frames, and the slot observer.
#include <windows.h>

#include "core/log.h"
#include "profiler/clock.h"
#include "profiler/profiler_api.h"
#include "render/core_clock.h"
#include "render/render_core_win.h"
#include "render/render_guards_win.h"
#include "render/render_sites.h"
#include "render/render_thread.h"
#include "session/frame_capture.h"

namespace tamrisk {
namespace render_core {
namespace {

struct SlotJobData {
  SlotFunction function;
  void* object;
};
static_assert(sizeof(SlotJobData) == 16);

// Passed by pointer, not copied into the ring, so the result the job writes lands in the waiting
// caller's own struct.
struct DispatchJobData {
  void* object;
  uint32_t type;
  float value;
  uint64_t result;
};

void PresentJob(void* raw) {
  const SlotJobData& job = *static_cast<SlotJobData*>(raw);
  GpuBeforePresent();
  const uint64_t t0 = ReadTsc();
  // Without a present nothing else would be sure to submit the frame's commands, hence the flush.
  // presentTicks counts whichever of the two runs.
  if (g.config.skipPresent)
    g.gl.flush();
  else
    job.function(job.object);
  Bump(g.counters.presentTicks, ReadTsc() - t0);
  GpuAfterPresent();
}

void SlotJob(void* raw) {
  const SlotJobData& job = *static_cast<SlotJobData*>(raw);
  job.function(job.object);
}

void DispatchJob(void* raw) {
  DispatchJobData& job = *static_cast<DispatchJobData*>(raw);
  job.result = g.dispatch(job.object, job.type, job.value);
}


// Runs with the upload context current on the main thread and the game's context on the render
// thread. The result is 0 on both paths, since what renderAll returns is not passed back.
uint64_t RenderFrame(void* scene, float a, uint32_t b, float c, int32_t d) {
  if (g.renderFrames++ % 8 == 0) SampleCoreClock(1);
  FrameJobData job{scene, a, b, c, d, nullptr, BeginFrameCapture(), GetSessionTick(), false, false, false, false};
  // exchange reads and clears the flag in one step, so a tick gets one fence; frames without a
  // tick hand over a null uploadFence.
  if (g.tickSinceFrame.exchange(false, std::memory_order_relaxed)) {
    const uint64_t t0 = ReadTsc();
    job.uploadFence = g.gl.fenceSync(kGlSyncGpuCommandsComplete, 0);
    // A fence still sitting in this context's command queue might never signal for a wait in
    // another context.
    g.gl.flush();
    Bump(g.counters.fenceCreateTicks, ReadTsc() - t0);
  }
  const FramePlan plan = PlanFrame();
  Bump(g.counters.framesHandedOver);
  if (plan.split) {
    RunSplitFrame(plan, job);
    return 0;
  }
  // A whole frame: the main thread waits for the frame job.
  ReleaseHeld();
  ClearPending();
  // The job is copied into the ring slot, and its returned number is kept as the last frame job.
  g.markers.lastFrameJob = RunJobAndWait(FrameJob, &job, sizeof job);
  return 0;
}

// Draws on the main thread, unless this frame completes the quiet run and the context moves; then
// the same frame already goes to the render thread. If the move fails, Stop has run and the frame
// is still drawn here.
uint64_t SerialFrame(void* scene, float a, uint32_t b, float c, int32_t d) {
  // The guards are off during renderAll below, so the flag reports guarded calls made between
  // frames, not the frame's own drawing.
  const bool seen = g.mainGlSeen;
  g.mainGlSeen = false;
  if (g.serialRun.CountFrame(seen) && MoveContextToRenderThread()) return RenderFrame(scene, a, b, c, d);
  // The game's context did this tick's uploads itself, so no fence is owed to a later render
  // frame.
  g.tickSinceFrame.store(false, std::memory_order_relaxed);
  ClearPending();
  Bump(g.counters.serialFrames);
  GuardsOff off;
  return g.renderAll(scene, a, b, c, d);
}

uint64_t CallSlot(SlotFunction function, void* object, bool present) {
  switch (RouteSlotCall(CurrentSite(), g.config.asyncPresent)) {
    case CallRoute::kRenderThreadAsync: {
      // The local ends with this branch, so the ring must hold its own copy by the time the post
      // returns. The caller gets 0 without waiting.
      const SlotJobData job{function, object};
      PostRenderJobAsync(present ? PresentJob : SlotJob, &job);
      return 0;
    }
    case CallRoute::kRenderThread: {
      SlotJobData job{function, object};
      RunJobAndWait(present ? PresentJob : SlotJob, &job);
      return 0;
    }
    case CallRoute::kGuardsOff: {
      GuardsOff off;
      return function(object);
    }
    default:
      return function(object);
  }
}

}  // namespace

// Remembering the earlier setting makes nesting work: an inner GuardsOff finds the guards off and
// leaves it to the outer one to switch them on.
GuardsOff::GuardsOff() : wasOn_(GuardsOn()) {
  if (wasOn_) SetGuards(false);
}

GuardsOff::~GuardsOff() {
  const uint8_t state = g.state.load(std::memory_order_relaxed);
  if (wasOn_ && (state == kRenderSerial || state == kRenderOnThread)) SetGuards(true);
}

void SetGuards(bool on) {
  if (g.guards.base != nullptr) SetGuardEnabled(g.guards, on);
}

uint64_t RenderAllReplacement(void* scene, float a, uint32_t b, float c, int32_t d) {
  switch (RouteFrame(CurrentSite())) {
    case FrameRoute::kFirstFrame:
      // False covers both no context yet and a failed GL load; either way the game's own function
      // draws the frame.
      if (!FirstFrame()) return g.renderAll(scene, a, b, c, d);
      return SerialFrame(scene, a, b, c, d);
    case FrameRoute::kSerial: return SerialFrame(scene, a, b, c, d);
    case FrameRoute::kRender: return RenderFrame(scene, a, b, c, d);
    default: return g.renderAll(scene, a, b, c, d);
  }
}

uint64_t DispatchReplacement(void* object, uint32_t type, float value) {
  const CallSite site = CurrentSite();
  // OnDraw comes before the frame is drawn: the GUI's deferred clear runs here,
  // also after the render thread stopped, so that no clear stays pending.
  if (type == kOnDrawMessage && site.installed && site.onMainThread && GuiPatchInstalled()) GuiOnDrawStep();
  switch (RouteDispatch(site, type, g.config.overlapPasses)) {
    case CallRoute::kRenderThread: {
      DispatchJobData job{object, type, value, 0};
      RunJobAndWait(DispatchJob, &job);
      return job.result;
    }
    case CallRoute::kGuardsOff: {
      GuardsOff off;
      return g.dispatch(object, type, value);
    }
    default: return g.dispatch(object, type, value);
  }
}

uint64_t Slot61Replacement(void* object) { return CallSlot(g.slot61, object, true); }
uint64_t Slot62Replacement(void* object) { return CallSlot(g.slot62, object, false); }

// Runs for guarded calls. Each marks mainGlSeen, which breaks the quiet run in SerialFrame; with
// the context on the render thread it is also taken back before this returns, so the main thread
// then has the game's context.
void SlotObserver(uint32_t index, void* returnAddress, void*) {
  Bump(g.counters.guardedCalls);
  g.mainGlSeen = true;
  if (g.state.load(std::memory_order_relaxed) != kRenderOnThread) return;
  const uint64_t rva = reinterpret_cast<uint64_t>(returnAddress) - g.hostBase;
  // The main thread is inside a synchronous job here, and taking the context back would start
  // another within it. The call stays on the upload context, with one warning per process.
  if (g.inSyncJob) {
    if (!g.handoffWarned) {
      g.handoffWarned = true;
      LogNarrow(kWarn, FormatNarrow("Render thread: slot %u called from RVA 0x%llX during a handoff; it runs on the "
                                    "upload context",
                                    index, static_cast<unsigned long long>(rva)));
    }
    return;
  }
  g.lastBackSlot = index;
  g.lastBackRva = rva;
  // TakeContextBack raises movesBack before it logs, so asking with + 1 gives both messages the
  // same answer: at 0 moves both ask about 1. Slots are 8 bytes, so slot 5 prints as +0x28.
  if (ShouldLogMove(g.counters.movesBack + 1))
    LogNarrow(kInfo, FormatNarrow("Render thread: main thread calls %s slot %u (+0x%X) from RVA 0x%llX",
                                  "hpl::cLowLevelGraphicsSDL", index, index * 8, static_cast<unsigned long long>(rva)));
  TakeContextBack();
}

}  // namespace render_core

using namespace render_core;

void StopRenderThreadForQuit() {
  if (!g.installed.load(std::memory_order_acquire) || !OnMainThread()) return;
  const uint8_t state = g.state.load(std::memory_order_relaxed);
  if (state == kRenderStopped) return;
  // In the other states the main thread already has the context.
  if (state == kRenderOnThread) TakeContextBack();
  // Must follow TakeContextBack, which sets the state to kRenderSerial and would undo the stop.
  g.state.store(kRenderStopped, std::memory_order_relaxed);
  SetGuards(false);
  LogLine(kInfo, L"Render thread: stopped; the main thread keeps the context");
}

}  // namespace tamrisk
