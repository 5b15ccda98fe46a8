#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "core/log.h"
#include "probes/sampler.h"
#include "probes/sampler_walk.h"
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

void Add(std::atomic<uint64_t>& counter, uint64_t n) { counter.store(counter.load(std::memory_order_relaxed) + n, std::memory_order_relaxed); }

using NtQueryInformationThreadFn = LONG(NTAPI*)(HANDLE, int, void*, ULONG, ULONG*);
struct ThreadBasicInformation {
  LONG exitStatus;
  void* tebBase;
  void* processId;
  void* threadId;
  ULONG_PTR affinityMask;
  LONG priority;
  LONG basePriority;
};

bool ResolveStack(HANDLE thread, StackWindow& window) {
  const auto query = reinterpret_cast<NtQueryInformationThreadFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
  if (query == nullptr) return false;
  ThreadBasicInformation info{};
  if (query(thread, 0, &info, sizeof info, nullptr) < 0 || info.tebBase == nullptr) return false;
  // The environment block starts with the thread information block and its stack base.
  const uint64_t high = reinterpret_cast<uint64_t>(static_cast<const NT_TIB*>(info.tebBase)->StackBase);
  if (high == 0) return false;
  MEMORY_BASIC_INFORMATION region{};
  if (VirtualQuery(reinterpret_cast<const void*>(high - 1), &region, sizeof region) == 0) return false;
  const uint64_t low = reinterpret_cast<uint64_t>(region.AllocationBase);
  if (low == 0 || low >= high) return false;
  window = {low, high};
  return true;
}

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
  std::vector<HMODULE> handles(1024);
  DWORD needed = 0;
  const HANDLE process = GetCurrentProcess();
  std::vector<SamplerModule> modules;
  if (K32EnumProcessModules(process, handles.data(), static_cast<DWORD>(handles.size() * sizeof(HMODULE)), &needed)) {
    handles.resize(std::min<size_t>(needed / sizeof(HMODULE), handles.size()));
    for (HMODULE handle : handles) {
      MODULEINFO info{};
      if (!K32GetModuleInformation(process, handle, &info, sizeof info)) continue;
      SamplerModule m;
      m.base = reinterpret_cast<uint64_t>(info.lpBaseOfDll);
      m.size = info.SizeOfImage;
      wchar_t path[261];
      const DWORD length = GetModuleFileNameW(handle, path, 260);
      m.path.assign(path, std::min<DWORD>(length, 260));
      ReadUnwindTable(static_cast<const uint8_t*>(info.lpBaseOfDll), m.size, m.functions, m.functionCount);
      modules.push_back(std::move(m));
    }
  }
  std::sort(modules.begin(), modules.end(), [](const SamplerModule& a, const SamplerModule& b) { return a.base < b.base; });
  g_modules = std::move(modules);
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

// The walk's view of the suspended thread's registers (the context copy).
struct ContextFrame {
  CONTEXT& context;
  uint64_t Ip() const { return context.Rip; }
  uint64_t Sp() const { return context.Rsp; }
  void Set(uint64_t ip, uint64_t sp) {
    context.Rip = ip;
    context.Rsp = sp;
  }
  void Unwind(uint64_t base, const UnwindEntry* entry) {
    void* handlerData = nullptr;
    DWORD64 establisher = 0;
    RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, context.Rip,
                     reinterpret_cast<PRUNTIME_FUNCTION>(const_cast<UnwindEntry*>(entry)), &context, &handlerData,
                     &establisher, nullptr);
  }
  uint64_t ReadStack(uint64_t sp) const { return *reinterpret_cast<const uint64_t*>(sp); }
};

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
  if (!ResolveStack(thread, window)) {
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
  ContextFrame frame{g_context};
  for (;;) {
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(SampleWaitUnits(period, NextJitter(random)));
    SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
    WaitForSingleObject(timer, INFINITE);
    Add(g_counters.wakeups, 1);
    if (scopeFilter && !InTick()) {
      Add(g_counters.outOfScope, 1);
      continue;
    }

    // From here to ResumeThread the target may hold any lock of the process:
    // no allocation, no log, no lock, no thread-local data.
    const uint64_t t0 = ReadTsc();
    if (SuspendThread(thread) == static_cast<DWORD>(-1)) {
      Add(g_counters.failures, 1);
      continue;
    }
    g_context.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER;
    const bool read = GetThreadContext(thread, &g_context) != 0;
    const int32_t zone = config.render ? WatchedThreadZone() : CurrentMainZone();
    const bool logic = !config.render && InTick();
    size_t n = 0;
    if (read && (!scopeFilter || logic))
      n = WalkStack(frame, g_modules.data(), g_modules.size(), window, g_frames, kMaxSampleFrames);
    ResumeThread(thread);
    const uint64_t t1 = ReadTsc();
    Add(g_counters.suspendedTicks, t1 - t0);

    if (!read) {
      Add(g_counters.failures, 1);
    } else if (n == 0) {
      Add(g_counters.outOfScope, 1);
    } else {
      SampleRecordView record;
      record.time = t1;
      record.zone = zone;
      record.logic = logic;
      record.frames = g_frames;
      record.frameCount = static_cast<uint16_t>(n);
      g_buffered += EncodeSampleRecord(record, g_buffer + g_buffered);
      Add(g_counters.samples, 1);
      Add(g_counters.frames, n);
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
