#pragma once
// The render thread's own job queue (installed after the render thread) and
// the occlusion-query waits: the start-up rows' entry points.
#include <cstdint>
#include <string>

#include "host/host_image.h"

namespace tamrisk {

// Checks the job queue's four functions and hooks AddJob, Kick and Wait; the
// render thread must be running. workers > 0 replaces the engine queue's count.
bool InstallRenderJobQueue(const HostImage& image, int32_t workers, std::wstring& reason);

// Checks and hooks cOcclusionQueryOGL::FetchResults; logs its INFO line.
bool InstallQueryWaits(const HostImage& image, std::wstring& reason);

}  // namespace tamrisk
