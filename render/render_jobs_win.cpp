// The render thread's body, its two events and the main thread's side of the
// job ring: posting, synchronous jobs and waits that keep delivering messages
// sent to the main thread's windows.
#include <windows.h>

#include "profiler/clock.h"
#include "render/counter_struct.h"
#include "render/render_core_win.h"
#include "render/render_thread.h"

namespace tamrisk {
namespace render_core {
namespace {

class WindowsRingEvents final : public RingEvents {
 public:
  bool Create() {
    wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    done_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return wake_ != nullptr && done_ != nullptr;
  }
  void SetWake() override { SetEvent(wake_); }
  void WaitWake() override { WaitForSingleObject(wake_, INFINITE); }
  void SetDone() override { SetEvent(done_); }
  // The render thread's present or a window procedure may send to the main
  // thread's windows while it waits: deliver those, then let the ring re-check.
  void WaitDone() override {
    if (MsgWaitForMultipleObjectsEx(1, &done_, INFINITE, QS_SENDMESSAGE, 0) != WAIT_OBJECT_0) {
      MSG message;
      PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
  }

 private:
  HANDLE wake_ = nullptr;
  HANDLE done_ = nullptr;
};

WindowsRingEvents g_events;
JobRing g_ring(g_events);

DWORD WINAPI RenderThreadMain(void*) {
  for (;;) Bump(g.counters.renderBusyTicks, g_ring.RunNext());
}

using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);

void NameThread(HANDLE thread) {
  // Resolved at run time: older systems lack it, and the name is only a help.
  const auto set = reinterpret_cast<SetDescription>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (set != nullptr) set(thread, L"Tamrisk render");
}

}  // namespace

Core g;
JobRing& ring = g_ring;

bool CreateRingEvents() { return g_events.Create(); }

bool StartRenderThread() {
  const double ticksPerMicro = TscHz() / 1e6;
  g_ring.SetSpinTicks(static_cast<uint64_t>(g.config.mainSpinMicros * ticksPerMicro),
                      static_cast<uint64_t>(g.config.renderSpinMicros * ticksPerMicro));
  DWORD id = 0;
  g.renderThread = CreateThread(nullptr, 0, RenderThreadMain, nullptr, 0, &id);
  if (g.renderThread == nullptr) return false;
  g.renderThreadId.store(id, std::memory_order_release);
  NameThread(g.renderThread);
  return true;
}

void CountMainWait(uint64_t t0) {
  Bump(g.counters.mainWaits);
  Bump(g.counters.mainWaitTicks, ReadTsc() - t0);
}

uint64_t RunJobAndWait(RenderJob job, void* data, size_t copyLength) {
  const uint64_t t0 = ReadTsc();
  const bool outer = !g.inSyncJob;
  g.inSyncJob = true;
  const uint64_t n = g_ring.Post(job, data, copyLength);
  g_ring.WaitForDone(n);
  if (outer) g.inSyncJob = false;
  CountMainWait(t0);
  return n;
}

RenderThreadCounters SnapshotCounters() { return CounterSnapshot(g.counters); }
OverlapCounters SnapshotOverlapCounters() { return CounterSnapshot(g.overlap); }

}  // namespace render_core

using namespace render_core;

uint64_t PostRenderJob(RenderJob job, const void* data, size_t copyLength) { return g_ring.Post(job, data, copyLength); }

void RunOnRenderThread(RenderJob job, void* data) { RunJobAndWait(job, data); }

void PostRenderJobAsync(RenderJob job, const void* data) {
  const uint64_t t0 = ReadTsc();
  g_ring.Post(job, data, 16);
  Bump(g.counters.asyncJobs);
  Bump(g.counters.mainWaitTicks, ReadTsc() - t0);
}

void WaitForJob(uint64_t n) { g_ring.WaitForDone(n); }

bool WaitForFrameInFlight() {
  if (!FrameInFlight()) return false;
  const uint64_t t0 = ReadTsc();
  g_ring.WaitForDone(g.markers.inFlight);
  CountMainWait(t0);
  return true;
}

uint32_t RenderThreadId() { return g.renderThreadId.load(std::memory_order_acquire); }

uint8_t RenderThreadState() { return g.state.load(std::memory_order_relaxed); }

void NoteTickForRenderThread() { g.tickSinceFrame.store(true, std::memory_order_relaxed); }

}  // namespace tamrisk
