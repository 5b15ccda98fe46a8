#pragma once
// The frame trace's Windows side: the SDL_GL_SwapWindow import wrapper, the
// marker and the F9 marker-key thread.
#include <cstdint>
#include <string>

#include "host/host_image.h"

namespace tamrisk {

// The import the frame trace wraps: every presented frame goes through it.
inline constexpr char kSwapWindowModule[] = "SDL2.dll";
inline constexpr char kSwapWindowImport[] = "SDL_GL_SwapWindow";

// Wraps the host's SDL_GL_SwapWindow import, stamps engine timing into frames,
// starts the marker-key thread and activates the trace on success.
bool InstallFrameTrace(const HostImage& image, std::wstring& reason);

// Called with the SDL window just before each real swap (frame capture).
void SetCaptureBeforeSwap(void (*capture)(void* window));

// Session playback: stores the marker and logs "Marker n (recording)" when it changed.
void SetMarker(uint32_t marker);

// Starts the F9 thread once per process, whoever asks first.
void StartMarkerKeyThread();

}  // namespace tamrisk
