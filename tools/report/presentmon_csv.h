#pragma once
// The frame trace as a PresentMon 1.x capture: PresentMon's standard columns,
// one row per frame, so that tools which open PresentMon captures open a run.
//
// Filled from the trace: TimeInSeconds (the frame's start since the reporter
// started), MsBetweenPresents (the frame time), MsInPresentAPI (time inside
// SDL_GL_SwapWindow), Dropped (1 when the frame rendered nothing, so nothing
// new reached the screen). From the log: Application, ProcessID, Runtime
// ("DXGI" when frames went through the plugin's DXGI swap chain, else "OpenGL").
// What the plugin cannot see is written as PresentMon writes what it does not
// know: SwapChainAddress 0x0000000000000000, SyncInterval -1, PresentFlags 0,
// AllowsTearing 0, PresentMode "Unknown", WasBatched 0, DwmNotified 0, and 0 for
// MsBetweenDisplayChange, MsUntilRenderComplete and MsUntilDisplayed (no
// display or GPU timing is traced). The first frame, which has no frame before
// it, gets no row, as PresentMon writes none for a swap chain's first present.
#include <string>

#include "tools/report/frame_table.h"
#include "tools/report/log_facts.h"

namespace tamrisk::report {

extern const char kPresentMonHeader[];

std::string PresentMonCsv(const FrameColumns& frames, const LogFacts& log);

}  // namespace tamrisk::report
