/*
 * Runs scene renders on a second thread, fed through a single slot instead of a queue. The main
 * thread fills the slot under a lock and signals an event; the render thread empties it under the
 * same lock and renders with the lock released, so posting does not wait for a frame.
 */
#include "standin/engine/naive_overlap.h"

#include <windows.h>

#include <atomic>

#include "standin/engine/render_checks.h"
#include "standin/engine/run_state.h"
#include "standin/image/game_symbols.h"

namespace standin {
namespace {

struct Call {
  Scene* scene;
  float frameSeconds;
  std::uint32_t flags;
  float alpha;
  int frame;
};

bool g_on = false;
HANDLE g_thread = nullptr;
HANDLE g_wake = nullptr;
// Guards g_pending and g_hasPending, which must change together.
SRWLOCK g_lock = SRWLOCK_INIT;
Call g_pending{};
bool g_hasPending = false;
std::atomic<bool> g_stop{false};
DWORD g_threadId = 0;

DWORD WINAPI RenderThread(void*) {
  for (;;) {
    WaitForSingleObject(g_wake, INFINITE);
    // The event resets itself and merges repeated signals, so the slot is checked until empty
    // before the next wait.
    for (;;) {
      AcquireSRWLockExclusive(&g_lock);
      const bool has = g_hasPending;
      const Call call = g_pending;
      g_hasPending = false;
      ReleaseSRWLockExclusive(&g_lock);
      if (!has) break;
      game_cScene_RenderAll(call.scene, call.frameSeconds, call.flags, call.alpha, call.frame);
      Count(Checks().naiveFrames);
    }
    if (g_stop.load(std::memory_order_acquire)) return 0;
  }
}

}  // namespace

void StartNaiveOverlap() {
  if (!CurrentRun().options.naiveOverlap) return;
  g_wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  g_thread = CreateThread(nullptr, 0, RenderThread, nullptr, 0, &g_threadId);
  g_on = g_wake && g_thread;
}

bool NaiveOverlapOn() { return g_on; }

void PostNaiveRenderAll(Scene* scene, float frameSeconds, std::uint32_t flags, float alpha, int frame) {
  AcquireSRWLockExclusive(&g_lock);
  g_pending = Call{scene, frameSeconds, flags, alpha, frame};
  g_hasPending = true;
  ReleaseSRWLockExclusive(&g_lock);
  SetEvent(g_wake);
}

void StopNaiveOverlap() {
  if (!g_on) return;
  // Set before the signal, so the woken thread sees it; it also cuts short a wait in
  // NaiveRenderLag.
  g_stop.store(true, std::memory_order_release);
  SetEvent(g_wake);
  WaitForSingleObject(g_thread, INFINITE);
  CloseHandle(g_thread);
  CloseHandle(g_wake);
  g_on = false;
}

void NaiveRenderLag() {
  // The main thread must not wait here, since it runs the ticks being waited for.
  if (!g_on || GetCurrentThreadId() != g_threadId) return;
  // A tick that starts after this point and ends.
  const std::uint64_t target = TicksStarted() + 1;
  // With 7 ticks started the target is 8, so the end of a seventh still running is not enough.
  const ULONGLONG deadline = GetTickCount64() + 250;
  while (TicksEnded() < target && !g_stop.load(std::memory_order_acquire) && GetTickCount64() < deadline) Sleep(1);
}

}  // namespace standin
