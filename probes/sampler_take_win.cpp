#include "probes/sampler_take_win.h"

#include <psapi.h>

#include <algorithm>
#include <string>

#include "probes/sampler_format.h"
#include "profiler/clock.h"
#include "profiler/profiler_api.h"

namespace tamrisk {
namespace {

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

}  // namespace

bool ResolveThreadStack(HANDLE thread, StackWindow& window) {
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


std::vector<SamplerModule> ReadProcessModules() {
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
  return modules;
}


TakenSample TakeSample(const SampleTarget& target, CONTEXT& context, uint64_t* frames) {
  // From the suspension to the resumption the target may hold any lock of the
  // process (the heap's, the loader's): nothing here allocates, logs, locks or
  // touches thread-local data.
  TakenSample taken;
  taken.t0 = ReadTsc();
  if (SuspendThread(target.thread) == static_cast<DWORD>(-1)) return taken;
  taken.suspended = true;
  context.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER;
  taken.contextRead = GetThreadContext(target.thread, &context) != 0;
  taken.zone = target.render ? WatchedThreadZone() : CurrentMainZone();
  taken.logic = !target.render && InTick();
  if (taken.contextRead && (!target.scopeFilter || taken.logic)) {
    ContextFrame frame{context};
    taken.frameCount = WalkStack(frame, target.modules, target.moduleCount, target.window, frames, kMaxSampleFrames);
  }
  ResumeThread(target.thread);
  taken.t1 = ReadTsc();
  return taken;
}

}  // namespace tamrisk
