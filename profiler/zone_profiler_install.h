#pragma once
// Hooks the engine's BeginZone and EndZone after checking their code.
#include <string>

#include "host/host_image.h"

namespace tamrisk {

// Compares both functions with the supported build, logs whether the engine's own
// profiler runs, and creates the two hooks (live from EnableAllHooks on).
bool InstallZoneProfiler(const HostImage& image, std::wstring& reason);

}  // namespace tamrisk
