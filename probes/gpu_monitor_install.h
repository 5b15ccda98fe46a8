#pragma once
// The GPU monitor: NVML readings of GPU 0 every 100 ms on a thread of its own.
#include <string>

namespace tamrisk {

// Loads nvml.dll from the system directory only and starts the thread. The
// description names the GPU ("<name> (GPU 0 of <n>)"). Reasons: "nvml.dll not
// found (not an NVIDIA driver?)", "nvml.dll lacks the functions used", "NVML
// found no GPU", "cannot start the GPU monitor thread".
bool InstallGpuMonitor(std::wstring& description, std::wstring& reason);

}  // namespace tamrisk
