// The GPU monitor's thread and its NVML calls; NVML is never shut down.
#include <windows.h>

#include "core/log.h"
#include "probes/gpu_monitor.h"
#include "probes/gpu_monitor_install.h"
#include "probes/nvml_api.h"
#include "profiler/window_reports.h"

namespace tamrisk {
namespace {

// The NVML entry points and the handle of GPU 0. InstallGpuMonitor fills them before it starts the
// thread, which then only reads them, so no lock is needed.
struct Nvml {
  nvml::Init init = nullptr;
  nvml::DeviceGetCount getCount = nullptr;
  nvml::DeviceGetHandleByIndex getHandle = nullptr;
  nvml::DeviceGetName getName = nullptr;
  nvml::DeviceGetUtilizationRates getUtilization = nullptr;
  nvml::DeviceGetClockInfo getClock = nullptr;
  nvml::DeviceGetPowerUsage getPower = nullptr;
  nvml::DeviceGetPerformanceState getPstate = nullptr;
  nvml::Device device = nullptr;
};

Nvml g_nvml;
GpuMonitorCounters g_counters;
// The sums at the end of the last window; GpuMonitorLine moves them on.
GpuMonitorSums g_previous;  // reporter thread

// Leaves the slot null and returns false when the DLL does not export the name, which ends the
// caller's chain of lookups at the first gap.
template <typename Function>
bool Find(HMODULE module, const char* name, Function& slot) {
  slot = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return slot != nullptr;
}

// SetThreadDescription is looked up at run time because older Windows versions do not export it;
// without it the thread simply stays unnamed.
void NameThisThread() {
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  const auto set = kernel ? reinterpret_cast<SetDescription>(
                                reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")))
                          : nullptr;
  if (set) set(GetCurrentThread(), L"Tamrisk GPU monitor");
}

// Runs until the process ends, as the loop has no way out. NVML functions return 0 for success,
// hence the comparisons.
DWORD WINAPI MonitorThread(void*) {
  NameThisThread();
  const Nvml& n = g_nvml;
  for (;;) {
    // The wait comes on top of the time the calls take, so a 10 s window holds at most about 100
    // samples.
    Sleep(100);
    GpuRound round;
    nvml::Utilization utilization{};
    round.utilizationRead = n.getUtilization(n.device, &utilization) == 0;
    round.gpuBusy = utilization.gpu;
    round.memoryBusy = utilization.memory;
    round.graphicsClockRead = n.getClock(n.device, nvml::kClockGraphics, &round.graphicsMhz) == 0;
    round.memoryClockRead = n.getClock(n.device, nvml::kClockMemory, &round.memoryMhz) == 0;
    // AddRound would refuse such a round anyway; leaving here saves the power and
    // performance-state calls.
    if (!round.utilizationRead || !round.graphicsClockRead || !round.memoryClockRead) continue;
    round.powerRead = n.getPower(n.device, &round.powerMw) == 0;
    round.pstateRead = n.getPstate(n.device, &round.pstate) == 0;
    g_counters.AddRound(round);
  }
}

void GpuMonitorReport(const WindowReportArgs&) {
  if (const auto line = GpuMonitorLine(g_counters.Snapshot(), g_previous)) LogNarrow(kInfo, *line);
}

}  // namespace

bool InstallGpuMonitor(std::wstring& description, std::wstring& reason) {
  // The module stays loaded, because the thread calls through pointers into it for as long as it
  // runs.
  const HMODULE module = LoadLibraryExW(L"nvml.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) {
    reason = L"nvml.dll not found (not an NVIDIA driver?)";
    return false;
  }
  Nvml& n = g_nvml;
  if (!Find(module, "nvmlInit_v2", n.init) || !Find(module, "nvmlDeviceGetCount_v2", n.getCount) ||
      !Find(module, "nvmlDeviceGetHandleByIndex_v2", n.getHandle) || !Find(module, "nvmlDeviceGetName", n.getName) ||
      !Find(module, "nvmlDeviceGetUtilizationRates", n.getUtilization) ||
      !Find(module, "nvmlDeviceGetClockInfo", n.getClock) || !Find(module, "nvmlDeviceGetPowerUsage", n.getPower) ||
      !Find(module, "nvmlDeviceGetPerformanceState", n.getPstate)) {
    reason = L"nvml.dll lacks the functions used";
    return false;
  }
  unsigned int count = 0;
  // The order matters: NVML must be initialised before the other calls, and the handle is asked
  // for only once at least one GPU is counted.
  if (n.init() != 0 || n.getCount(&count) != 0 || count == 0 || n.getHandle(0, &n.device) != 0) {
    reason = L"NVML found no GPU";
    return false;
  }
  char name[nvml::kDeviceNameBytes] = {};
  // A name that cannot be read does not stop the installation; the description then lacks the name
  // but keeps the GPU count.
  const bool nameRead = n.getName(n.device, name, nvml::kDeviceNameBytes) == 0;
  description = GpuDescription(name, nameRead, count);
  // Registering ahead of the thread does no harm, since the report prints nothing until a round
  // has been added.
  SetWindowReport(WindowReportSlot::kGpuMonitor, GpuMonitorReport);
  const HANDLE thread = CreateThread(nullptr, 0, MonitorThread, nullptr, 0, nullptr);
  if (thread == nullptr) {
    reason = L"cannot start the GPU monitor thread";
    return false;
  }
  // Closing the handle gives up only this reference; the thread keeps running.
  CloseHandle(thread);
  return true;
}

}  // namespace tamrisk
