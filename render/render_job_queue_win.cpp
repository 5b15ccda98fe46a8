#include <windows.h>

#include <malloc.h>

#include <atomic>
#include <cstring>

#include "core/log.h"
#include "core/sole_writer.h"
#include "host/code_check.h"
#include "host/engine_state.h"
#include "host/guarded_memory.h"
#include "host/hook_installer.h"
#include "profiler/clock.h"
#include "profiler/window_reports.h"
#include "profiler/zone_tls_win.h"
#include "render/render_job_queue.h"
#include "render/render_job_queue_win.h"
#include "render/render_thread.h"

namespace tamrisk {
namespace {

using namespace job_queue_rva;
using namespace job_queue_layout;

using ConstructCall = void* (*)(void* queue, int64_t workers, int64_t slots);
using AddJobCall = void (*)(void* queue, void* job, uint8_t flag);
using QueueCall = void (*)(void* queue);

// Set at installation, before the hooks go live; only read afterwards.
uintptr_t g_base = 0;
int32_t g_configuredWorkers = 0;
ConstructCall g_construct = nullptr;
AddJobCall g_gameAddJob = nullptr;
QueueCall g_gameKick = nullptr;
QueueCall g_gameWait = nullptr;

// The render thread's alone, apart from renderThread which every hook reads.
QueueRedirect g_redirect;

// Written by the render thread, read by the reporter.
std::atomic<bool> g_built{false};
std::atomic<int64_t> g_builtWorkers{0};
std::atomic<uint64_t> g_jobs{0};
std::atomic<uint64_t> g_kicks{0};
std::atomic<uint64_t> g_waits{0};
std::atomic<uint64_t> g_waitTicks{0};
RenderJobCounters g_reported;  // the reporter's

bool ReadU64At(uintptr_t address, uint64_t& value) {
  return address != 0 && GuardedRead(reinterpret_cast<const void*>(address), &value, sizeof value);
}

uintptr_t LookUpEngineQueue() {
  uint64_t engine = 0, queue = 0;
  if (!ReadU64At(g_base + engine_rva::kEngineSlot, engine) || engine == 0) return 0;
  if (!ReadU64At(engine + kEngineQueue, queue)) return 0;
  return queue;
}

// On the render thread, at its first call on the engine's queue.
uintptr_t BuildOwnQueue() {
  QueueShape shape;
  const uintptr_t engineQueue = g_redirect.engineQueue;
  uint64_t slots = 0, workers = 0;
  shape.read = ReadU64At(engineQueue + kSlots, slots) && ReadU64At(engineQueue + kWorkers, workers);
  shape.slots = static_cast<int64_t>(slots);
  shape.workers = static_cast<int64_t>(workers);
  const int64_t own = OwnQueueWorkers(shape, g_configuredWorkers);
  if (own < 0) {
    LogLine(kError, L"Render jobs: the engine's job queue does not look as expected; the render thread keeps using it");
    return 0;
  }
  const uint64_t start = ReadTsc();
  void* queue = _aligned_malloc(kSize, 16);
  if (queue == nullptr) return 0;
  std::memset(queue, 0, kSize);
  g_construct(queue, own, shape.slots);
  const double ms = TicksToMillis(ReadTsc() - start);
  g_builtWorkers.store(own, std::memory_order_relaxed);
  g_built.store(true, std::memory_order_release);
  LogNarrow(kInfo, OwnQueueBuiltLine(own, shape.slots, ms));
  return reinterpret_cast<uintptr_t>(queue);
}

inline void* Redirect(void* queue) {
  return reinterpret_cast<void*>(RedirectQueue(g_redirect, reinterpret_cast<uintptr_t>(queue), ThisThreadId(),
                                               LookUpEngineQueue, BuildOwnQueue));
}

void AddJobDetour(void* queue, void* job, uint8_t flag) {
  void* target = Redirect(queue);
  if (target != queue && job != nullptr) AddAsSoleWriter(g_jobs, 1);
  g_gameAddJob(target, job, flag);
}

void KickDetour(void* queue) {
  void* target = Redirect(queue);
  if (target != queue) AddAsSoleWriter(g_kicks, 1);
  g_gameKick(target);
}

void WaitDetour(void* queue) {
  void* target = Redirect(queue);
  if (target == queue) return g_gameWait(queue);
  const uint64_t start = ReadTsc();
  g_gameWait(target);
  AddAsSoleWriter(g_waitTicks, ReadTsc() - start);
  AddAsSoleWriter(g_waits, 1);
}

void RenderJobsWindow(const WindowReportArgs&) {
  const RenderJobCounters now{g_jobs.load(std::memory_order_relaxed), g_kicks.load(std::memory_order_relaxed),
                              g_waits.load(std::memory_order_relaxed), g_waitTicks.load(std::memory_order_relaxed)};
  const RenderJobCounters window = now - g_reported;
  g_reported = now;
  const bool built = g_built.load(std::memory_order_acquire);
  LogNarrow(kInfo, RenderJobsLine(built, built ? g_builtWorkers.load(std::memory_order_relaxed) : 0, window,
                                  TicksToMillis(window.waitTicks)));
}

struct Site {
  const CodeSite& code;
  const wchar_t* mismatch;
};

const Site kSites[] = {
    {kJobAddJobSite, L"job AddJob signature mismatch at RVA 0x4AD440"},
    {kJobKickSite, L"job Kick signature mismatch at RVA 0x4AD2A0"},
    {kJobWaitSite, L"job Wait signature mismatch at RVA 0x4AD4E0"},
    {kJobQueueConstructorSite, L"job queue constructor signature mismatch at RVA 0x4ACDC0"},
};

bool Hook(uint32_t rva, void* detour, void* trampoline, const wchar_t* name, std::wstring& reason) {
  return CreateHook(reinterpret_cast<void*>(g_base + rva), detour, static_cast<void**>(trampoline), name, reason);
}

}  // namespace

bool InstallRenderJobQueue(const HostImage& image, int32_t workers, std::wstring& reason) {
  const uint32_t renderThread = RenderThreadId();
  if (renderThread == 0) {
    reason = L"needs the render thread";
    return false;
  }
  for (const Site& site : kSites) {
    if (!MatchCode(reinterpret_cast<const void*>(image.base + site.code.rva), site.code.pattern)) {
      reason = site.mismatch;
      return false;
    }
  }
  g_base = image.base;
  g_configuredWorkers = workers;
  g_redirect.renderThread = renderThread;
  g_construct = reinterpret_cast<ConstructCall>(image.base + kConstructor);
  if (!Hook(kAddJob, reinterpret_cast<void*>(AddJobDetour), &g_gameAddJob, L"JobAdd", reason) ||
      !Hook(kKick, reinterpret_cast<void*>(KickDetour), &g_gameKick, L"JobKick", reason) ||
      !Hook(kWait, reinterpret_cast<void*>(WaitDetour), &g_gameWait, L"JobWait", reason))
    return false;
  SetWindowReport(WindowReportSlot::kRenderJobQueue, RenderJobsWindow);
  return true;
}

}  // namespace tamrisk
