#include "tools/report/presentmon_csv.h"

#include <cstdio>

namespace tamrisk::report {

const char kPresentMonHeader[] =
    "Application,ProcessID,SwapChainAddress,Runtime,SyncInterval,PresentFlags,AllowsTearing,PresentMode,"
    "WasBatched,DwmNotified,Dropped,TimeInSeconds,MsBetweenPresents,MsBetweenDisplayChange,MsInPresentAPI,"
    "MsUntilRenderComplete,MsUntilDisplayed\n";

std::string PresentMonCsv(const FrameColumns& frames, const LogFacts& log) {
  std::string out = kPresentMonHeader;
  // What every row starts with, up to Dropped.
  char prefix[512];
  std::snprintf(prefix, sizeof prefix, "%s,%u,0x0000000000000000,%s,-1,0,0,Unknown,0,0,", log.application.c_str(),
                log.processId, log.dxgiPresent ? "DXGI" : "OpenGL");
  const std::string start = prefix;
  out.reserve(out.size() + frames.Size() * (start.size() + 48));
  char row[160];
  for (size_t i = 0; i < frames.Size(); ++i) {
    if (!(frames.intervalUs[i] > 0)) continue;
    const int length = std::snprintf(row, sizeof row, "%d,%.6f,%.4f,0.0000,%.4f,0.0000,0.0000\n",
                                     frames.rendered[i] ? 0 : 1, frames.beginMs[i] / 1000.0,
                                     frames.intervalUs[i] / 1000.0, frames.sdlSwapUs[i] / 1000.0);
    out += start;
    out.append(row, static_cast<size_t>(length));
  }
  return out;
}

}  // namespace tamrisk::report
