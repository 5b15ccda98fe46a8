#pragma once
// The render thread: the game's GL context and its RenderAll calls move to a
// thread of the plugin's own once play needs no main-thread GL, so that a frame
// can be drawn while the main thread goes on. Everything here is called on the
// main thread unless stated otherwise.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/host_image.h"
#include "profiler/window_reports.h"
#include "render/job_ring.h"
#include "render/render_config.h"

namespace tamrisk {

#if defined(_WIN32)
// Checks the sites, starts the thread (asleep), hooks RenderAll and the updater
// dispatch and patches the graphics object's vtable. Nothing acts before it returns true.
bool InstallRenderThread(const HostImage& image, const RenderThreadConfig& config, std::wstring& reason);

// Job number of the posted job; copies copyLength (≤ 48) bytes of data inline.
uint64_t PostRenderJob(RenderJob job, const void* data, size_t copyLength);
// Posts and waits until the job is done, delivering sent messages meanwhile.
void RunOnRenderThread(RenderJob job, void* data);
// Posts a 16-byte copy of data and returns at once.
void PostRenderJobAsync(RenderJob job, const void* data);
void WaitForJob(uint64_t n);
// Waits for the frame job left running, if it is not done; true when it waited.
bool WaitForFrameInFlight();
// Takes the context back to the main thread for good (the game is about to quit).
void StopRenderThreadForQuit();

uint32_t RenderThreadId();   // any thread; 0 before install
uint8_t RenderThreadState();  // any thread; RenderState

// The end-of-tick hook: a tick ran, so the next frame carries an upload fence.
void NoteTickForRenderThread();

// Reporter thread, once per window.
void RenderThreadReport(const WindowReportArgs& args);
#endif

}  // namespace tamrisk
