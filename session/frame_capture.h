#pragma once
// Frame capture inside the game: at chosen session ticks the frame about to be
// presented is read back, hashed into base + ".capture.csv" and, for listed
// ticks, written as base + ".capture-<tick>.bmp". It hooks nothing itself: the
// zone profiler's RenderAll hook and the render thread's hand-over call
// BeginFrameCapture, the render thread's frame job SetThreadCaptureTick, and the
// frame trace's swap wrapper CaptureBeforeSwap.
#include <cstdint>
#include <string>

#include "session/capture_config.h"

namespace tamrisk {

#if defined(_WIN32)
// Deterministic mode needs the runtime's srand in an ucrtbase.dll that is
// already loaded; the CSV file is replaced only once every check passed.
bool InstallCapture(const CaptureConfig& config, std::wstring& reason);

// Main thread, at the start of each frame's RenderAll: the frame's capture
// tick (-1 when none or not installed). In deterministic mode it also fixes the
// engine's frame step to one tick and seeds rand for the tick on this thread.
int32_t BeginFrameCapture() noexcept;

// Render thread, before it draws a handed-over frame: the frame's capture tick,
// and in deterministic mode rand seeded for it on this thread too.
void SetThreadCaptureTick(int32_t tick) noexcept;

// First thing in the swap wrapper, on the presenting thread, with the game's
// context current. Never throws.
void CaptureBeforeSwap(void* window) noexcept;
#endif

}  // namespace tamrisk
