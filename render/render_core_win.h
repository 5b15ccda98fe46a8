#pragma once
// State shared by the render thread's files: handles, entry points, the ring,
// the bookkeeping of the main thread and the report counters.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "host/guard_thunks.h"
#include "render/gl_loader.h"
#include "render/job_ring.h"
#include "render/overlap_plan.h"
#include "render/overlap_report.h"
#include "render/render_config.h"
#include "render/render_report.h"
#include "render/render_routes.h"

namespace tamrisk::render_core {

struct SdlFunctions {
  int (*makeCurrent)(void* window, void* context) = nullptr;
  void* (*getCurrentWindow)() = nullptr;
  void* (*getCurrentContext)() = nullptr;
  void* (*createContext)(void* window) = nullptr;
  int (*setAttribute)(int attribute, int value) = nullptr;
  int (*getAttribute)(int attribute, int* value) = nullptr;
  const char* (*getError)() = nullptr;
};
constexpr int kSdlShareWithCurrentContext = 22;

using RenderAllFunction = uint64_t (*)(void* scene, float a, uint32_t b, float c, int32_t d);
using DispatchFunction = uint64_t (*)(void* object, uint32_t type, float value);
using SlotFunction = uint64_t (*)(void* object);

// Flags the frame job sets on the render thread for the duration of
// RenderAll (split frames, culling overlap); read on the render thread only.
struct FrameFlags {
  bool split = false;
  bool cullingOverlaps = false;
  bool releasedAtPost = false;
};

// What the render thread runs for one frame (copied into the ring slot).
struct FrameJobData {
  void* scene;
  float a;
  uint32_t b;
  float c;
  int32_t d;
  void* uploadFence;
  int32_t captureTick;
  int32_t sessionTick;
  bool split;
  bool cullingOverlaps;
  bool releasedAtPost;
  bool palettes;
};
static_assert(sizeof(FrameJobData) <= kInlineJobBytes);
void FrameJob(void* data);

struct Core {
  RenderThreadConfig config;
  uint64_t hostBase = 0;
  uint32_t mainThreadId = 0;
  std::atomic<uint32_t> renderThreadId{0};
  HANDLE renderThread = nullptr;
  HANDLE mainThreadQuery = nullptr;
  std::atomic<bool> installed{false};
  std::atomic<uint8_t> state{kRenderIdle};

  SdlFunctions sdl;
  GlFunctions gl;
  bool gpuTiming = false;
  void* window = nullptr;
  void* gameContext = nullptr;
  void* uploadContext = nullptr;

  GuardThunkBlock guards;
  RenderAllFunction renderAll = nullptr;
  DispatchFunction dispatch = nullptr;
  SlotFunction slot61 = nullptr;
  SlotFunction slot62 = nullptr;

  // Main thread.
  bool mainGlSeen = false;
  SerialRun serialRun;
  bool inSyncJob = false;
  bool handoffWarned = false;
  std::atomic<bool> tickSinceFrame{false};
  uint32_t renderFrames = 0;
  FrameMarkers markers;
  uint32_t lastBackSlot = 0;
  uint64_t lastBackRva = 0;

  // Render thread.
  uint32_t jobFrames = 0;
  FrameFlags frameFlags;
  uint64_t jobStartTicks = 0;   // of the frame job running
  int32_t jobSessionTick = -1;  // the session tick of the frame being drawn
  // Release points the render thread passes in a frame job, as job numbers.
  RingCounter passReleased;
  RingCounter cullingReleased;

  // Each field written by one thread, read by the reporter.
  RenderThreadCounters counters;
  OverlapCounters overlap;  // some written by both threads: see BumpShared
};

extern Core g;
extern JobRing& ring;

// The frame job the main thread left running is not done yet.
inline bool FrameInFlight() { return g.markers.inFlight != 0 && ring.Done() < g.markers.inFlight; }

inline bool OnMainThread() { return GetCurrentThreadId() == g.mainThreadId; }
inline bool OnRenderThread() { return GetCurrentThreadId() == g.renderThreadId.load(std::memory_order_relaxed); }
inline CallSite CurrentSite() {
  return {g.installed.load(std::memory_order_acquire), OnMainThread(), g.state.load(std::memory_order_relaxed)};
}

// One writer per counter: a plain add, published for the reporter.
inline void Bump(uint64_t& counter, uint64_t amount = 1) {
  __atomic_store_n(&counter, __atomic_load_n(&counter, __ATOMIC_RELAXED) + amount, __ATOMIC_RELAXED);
}
// Counters that both threads write.
inline void BumpShared(uint64_t& counter, uint64_t amount = 1) {
  __atomic_fetch_add(&counter, amount, __ATOMIC_RELAXED);
}
RenderThreadCounters SnapshotCounters();
OverlapCounters SnapshotOverlapCounters();

// Guard thunks switched off for the plugin's own main-thread calls and back on
// afterwards (also when the call unwinds), unless the render thread stopped meanwhile.
class GuardsOff {
 public:
  GuardsOff();
  ~GuardsOff();
  GuardsOff(const GuardsOff&) = delete;
  GuardsOff& operator=(const GuardsOff&) = delete;

 private:
  bool wasOn_;
};
void SetGuards(bool on);
inline bool GuardsOn() { return g.guards.base != nullptr && GuardEnabled(g.guards); }

// Job plumbing (render_jobs_win.cpp).
bool CreateRingEvents();
bool StartRenderThread();
// Posts (copying copyLength bytes of data inline, or passing the pointer) and
// waits, as a synchronous job: sent messages are delivered meanwhile and a
// guarded call they make runs on the upload context.
uint64_t RunJobAndWait(RenderJob job, void* data, size_t copyLength = 0);

// The context (render_context_win.cpp). Stop gives up for the rest of the process.
void Stop(const std::string& reason);
bool FirstFrame();
bool MoveContextToRenderThread();
void TakeContextBack();

// Frames (render_frames_win.cpp).
uint64_t RenderAllReplacement(void* scene, float a, uint32_t b, float c, int32_t d);
uint64_t DispatchReplacement(void* object, uint32_t type, float value);
uint64_t Slot61Replacement(void* object);
uint64_t Slot62Replacement(void* object);
void SlotObserver(uint32_t index, void* returnAddress, void* firstArgument);

// Split frames (overlap_win.cpp): the plan, its release points and hooks.
FramePlan PlanFrame();
void RunSplitFrame(const FramePlan& plan, FrameJobData& job);
bool SplitFramePending();
void WaitForPassRelease();
void ReleaseHeld();
void ReleaseAtContainerUpdate();  // render thread, after the container manager's update
bool InstallRendererSetupHook(uint64_t hostBase, std::wstring& reason);
bool InstallFrustumHook(uint64_t hostBase, std::wstring& reason);

// Mesh animation's side of a frame: palettes built on the main thread, the
// pending list, and an entity's removal from it when it is deleted.
bool MainBuiltPalettes();
void ClearPending();
void SetFramePalettesFlag(bool on);
void ForgetEntity(void* entity);

// GPU timing on the render thread (render_gpu_timing_win.cpp).
void GpuFrameBegin();
void GpuAfterFence();
void GpuBeforePresent();
void GpuAfterPresent();

}  // namespace tamrisk::render_core
