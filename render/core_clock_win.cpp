// The core clock's hooks into the plugin: the window report and its log line.
#include "core/log.h"
#include "render/core_clock.h"

namespace tamrisk {

void EnableCoreClock() {
  SetCoreClockSampling(true);
  SetWindowReport(WindowReportSlot::kCoreClock, CoreClockReport);
}

void CoreClockReport(const WindowReportArgs&) {
  const CoreClockFigures render = TakeCoreClockSlot(kCoreClockRenderThread);
  const CoreClockFigures main = TakeCoreClockSlot(kCoreClockMainThread);
  LogNarrow(kInfo, FormatCoreClockLine(render, main));
}

}  // namespace tamrisk
