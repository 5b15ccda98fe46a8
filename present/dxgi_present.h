#pragma once
// The DXGI present path's install and its counters for the report.
#include <string>

#include "present/present_counters.h"

namespace tamrisk {

// Hooks SDL2.dll's SDL_GL_SwapWindow and SDL_GL_DeleteContext (live at "Hooks
// live"); set-up waits for the first swap. `preferMemoryObject` picks the GL
// memory object when the driver offers both sharing methods.
bool InstallDxgiPresent(bool preferMemoryObject, std::wstring& reason);

// The state flags and the five counters since start (all zero before install).
PresentCounters ReadPresentCounters();

}  // namespace tamrisk
