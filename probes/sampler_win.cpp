#include <windows.h>

#include <atomic>
#include <vector>

#include "core/log.h"
#include "core/sole_writer.h"
#include "probes/sampler.h"
#include "probes/sampler_take_win.h"
#include "profiler/clock.h"
#include "profiler/profiler_api.h"
#include "profiler/window_reports.h"
#include "render/render_thread.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x2
#endif

namespace tamrisk {
namespace {

struct SamplerConfig {
  int32_t sampleHz = 2000;
  bool scopeAll = false;
  bool render = false;
  std::wstring samplesPath;
  std::wstring modulesPath;
};
SamplerConfig g_config;

struct AtomicCounters {
  std::atomic<uint64_t> wakeups{0}, outOfScope{0}, samples{0}, failures{0}, frames{0}, suspendedTicks{0};
};
AtomicCounters g_counters;
SamplerCounters g_reported;  // reporter thread only

constexpr uint64_t kRefreshSeconds = 15;

// The sampler thread's own state: the module table it alone reads and
// replaces, the context copy and the record buffer, all made before sampling starts.
std::vector<SamplerModule> g_modules;
alignas(16) CONTEXT g_context;
uint64_t g_frames[kMaxSampleFrames];
uint8_t g_buffer[kSampleBufferBytes];
size_t g_buffered = 0;

void WriteWhole(const std::wstring& path, const std::string& text) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

// Rebuilds the module table and rewrites ".modules.txt".
void RefreshModules() {
  g_modules = ReadProcessModules();
  std::vector<SamplerModuleLine> lines;
  for (const SamplerModule& m : g_modules) lines.push_back({m.base, m.size, m.path});
  WriteWhole(g_config.modulesPath, ModulesText(lines));
}

void WriteBuffer(HANDLE file) {
  if (g_buffered == 0) return;
  DWORD written = 0;
  WriteFile(file, g_buffer, static_cast<DWORD>(g_buffered), &written, nullptr);
  g_buffered = 0;
}

DWORD WINAPI SamplerThread(void*) {
  const SamplerConfig& config = g_config;
  uint32_t threadId = 0;
  for (;;) {
    threadId = config.render ? RenderThreadId() : MainThreadId();
    if (threadId != 0) break;
    Sleep(200);
  }
  if (config.render) SetWatchedThread(threadId);

  const HANDLE thread =
      OpenThread(THREAD_QUERY_INFORMATION | THREAD_GET_CONTEXT | THREAD_SUSPEND_RESUME, FALSE, threadId);
  if (thread == nullptr) {
    LogLine(kError, L"Sampler: OpenThread failed, error " + std::to_wstring(GetLastError()));
    return 1;
  }
  StackWindow window;
  if (!ResolveThreadStack(thread, window)) {
    LogLine(kError, L"Sampler: could not resolve the main thread stack");
    return 1;
  }
  RefreshModules();
  const HANDLE file = CreateFileW(config.samplesPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    LogLine(kError, L"Sampler: cannot create " + config.samplesPath);
    return 1;
  }
  uint8_t header[kSampleHeaderBytes];
  EncodeSampleHeader(TscHz(), header);
  DWORD written = 0;
  WriteFile(file, header, sizeof header, &written, nullptr);

  HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
  const bool highResolution = timer != nullptr;
  if (timer == nullptr) timer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
  if (timer == nullptr) {
    LogLine(kError, L"Sampler: cannot create a timer, error " + std::to_wstring(GetLastError()));
    return 1;
  }
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);

  SamplerStart start;
  start.render = config.render;
  start.threadId = threadId;
  start.stackBytes = window.high - window.low;
  start.modules = g_modules.size();
  start.sampleHz = config.sampleHz;
  start.highResolution = highResolution;
  start.scopeAll = config.scopeAll;
  LogNarrow(kInfo, SamplerStartLine(start));

  const bool scopeFilter = !config.render && !config.scopeAll;
  const uint64_t period = SamplePeriodUnits(config.sampleHz);
  uint64_t random = ReadTsc() | 1;
  const uint64_t refreshTicks = static_cast<uint64_t>(TscHz() * kRefreshSeconds);
  uint64_t lastRefresh = ReadTsc();
  uint64_t lastWrite = lastRefresh;
  SampleTarget target;
  target.thread = thread;
  target.window = window;
  target.render = config.render;
  target.scopeFilter = scopeFilter;
  for (;;) {
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(SampleWaitUnits(period, NextJitter(random)));
    SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
    WaitForSingleObject(timer, INFINITE);
    AddAsSoleWriter(g_counters.wakeups, 1);
    if (scopeFilter && !InTick()) {
      AddAsSoleWriter(g_counters.outOfScope, 1);
      continue;
    }
    target.modules = g_modules.data();
    target.moduleCount = g_modules.size();
    const TakenSample taken = TakeSample(target, g_context, g_frames);
    if (!taken.suspended) {
      AddAsSoleWriter(g_counters.failures, 1);
      continue;
    }
    const uint64_t t1 = taken.t1;
    const size_t n = taken.frameCount;
    const bool read = taken.contextRead;
    const int32_t zone = taken.zone;
    const bool logic = taken.logic;
    AddAsSoleWriter(g_counters.suspendedTicks, t1 - taken.t0);

    if (!read) {
      AddAsSoleWriter(g_counters.failures, 1);
    } else if (n == 0) {
      AddAsSoleWriter(g_counters.outOfScope, 1);
    } else {
      SampleRecordView record;
      record.time = t1;
      record.zone = zone;
      record.logic = logic;
      record.frames = g_frames;
      record.frameCount = static_cast<uint16_t>(n);
      g_buffered += EncodeSampleRecord(record, g_buffer + g_buffered);
      AddAsSoleWriter(g_counters.samples, 1);
      AddAsSoleWriter(g_counters.frames, n);
    }
    if (SampleBufferDue(g_buffered, t1, lastWrite, TscHz())) {
      WriteBuffer(file);
      lastWrite = t1;
    }
    if (t1 - lastRefresh > refreshTicks) {
      WriteBuffer(file);
      lastWrite = t1;
      RefreshModules();
      lastRefresh = ReadTsc();
    }
  }
}

void SamplerWindowReport(const WindowReportArgs& args) {
  const SamplerCounters now = ReadSamplerCounters();
  LogNarrow(kInfo, SamplerReportLine(now, g_reported, args.windowSeconds, TscHz()));
  g_reported = now;
}

}  // namespace

SamplerCounters ReadSamplerCounters() {
  SamplerCounters c;
  c.wakeups = g_counters.wakeups.load(std::memory_order_relaxed);
  c.outOfScope = g_counters.outOfScope.load(std::memory_order_relaxed);
  c.samples = g_counters.samples.load(std::memory_order_relaxed);
  c.failures = g_counters.failures.load(std::memory_order_relaxed);
  c.frames = g_counters.frames.load(std::memory_order_relaxed);
  c.suspendedTicks = g_counters.suspendedTicks.load(std::memory_order_relaxed);
  return c;
}

bool InstallSampler(const Settings& settings, const std::wstring& samplesPath, const std::wstring& modulesPath,
                    std::wstring& reason) {
  g_config.sampleHz = settings.sampleHz;
  g_config.scopeAll = settings.sampleScope == L"all";
  g_config.render = settings.sampleThreadRender;
  g_config.samplesPath = samplesPath;
  g_config.modulesPath = modulesPath;
  SetWindowReport(WindowReportSlot::kSampler, SamplerWindowReport);
  const HANDLE thread = CreateThread(nullptr, 0, SamplerThread, nullptr, 0, nullptr);
  if (thread == nullptr) {
    reason = L"CreateThread failed for the sampler";
    return false;
  }
  CloseHandle(thread);
  return true;
}

}  // namespace tamrisk
