#pragma once
// The mesh animation fixes and probe (mesh_animation_win.cpp).
#include <cstdint>
#include <string>

#include "host/host_image.h"

namespace tamrisk::mesh {

// The render thread's install, when culling overlaps the next tick.
bool PatchSkeletonJobCheck(const HostImage& image, std::wstring& reason);
bool InstallMainThreadPalettes(const HostImage& image, uint32_t mainThreadId, std::wstring& reason);
// Start-up row.
bool InstallAnimationProbe(const HostImage& image, std::wstring& reason);

// Main thread, before a culling frame is posted: false when the main thread
// does not build palettes.
bool BuildPalettesAtRelease();
// Render thread, around RenderAll.
void SetPalettesFlag(bool on);
// Main thread.
void ClearPendingEntities();
void ForgetPendingEntity(void* entity);

}  // namespace tamrisk::mesh
