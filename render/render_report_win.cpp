// The render thread's line in each report window (reporter thread).
#include <windows.h>

#include "core/log.h"
#include "profiler/clock.h"
#include "render/render_core_win.h"
#include "render/render_guards_win.h"
#include "render/render_thread.h"

namespace tamrisk {
namespace render_core {
namespace {

// Baselines of the last report, touched only by RenderThreadReport on the reporter thread and
// therefore without a lock. They start at zero, so the first report covers everything counted up
// to then.
RenderThreadCounters g_previous;
OverlapCounters g_previousOverlap;
ThreadCpuTimes g_previousRender;
ThreadCpuTimes g_previousMain;

uint64_t FromFiletime(const FILETIME& time) {
  // The high half must be widened before the shift, since shifting a 32-bit value by 32 is
  // undefined. High 1 and low 0 give 4,294,967,296 units of 100 ns.
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Writes out only when both queries succeed, so a failure never leaves it half filled.
bool ReadCpuTimes(HANDLE thread, ThreadCpuTimes& out) {
  ULONG64 cycles = 0;
  FILETIME creation, exit, kernel, user;
  if (thread == nullptr || !QueryThreadCycleTime(thread, &cycles) ||
      !GetThreadTimes(thread, &creation, &exit, &kernel, &user))
    return false;
  // ThreadCpuTimes has user before kernel, the reverse of GetThreadTimes' parameters; swapping
  // them here would compile without complaint.
  out = {cycles, FromFiletime(user), FromFiletime(kernel)};
  return true;
}

ThreadCpuTimes Difference(const ThreadCpuTimes& now, const ThreadCpuTimes& before) {
  return {now.cycles - before.cycles, now.user100ns - before.user100ns, now.kernel100ns - before.kernel100ns};
}

}  // namespace
}  // namespace render_core

using namespace render_core;

void RenderThreadReport(const WindowReportArgs&) {
  const RenderThreadCounters now = SnapshotCounters();
  RenderReportInput input;
  input.stateName = RenderStateName(g.state.load(std::memory_order_relaxed));
  input.window = now - g_previous;
  g_previous = now;
  ThreadCpuTimes renderCpu, mainCpu;
  // Both threads must be readable, or the report drops the CPU segment for both.
  input.cpuTimesRead = ReadCpuTimes(g.renderThread, renderCpu) && ReadCpuTimes(g.mainThreadQuery, mainCpu);
  if (input.cpuTimesRead) {
    input.renderCpu = Difference(renderCpu, g_previousRender);
    input.mainCpu = Difference(mainCpu, g_previousMain);
    g_previousRender = renderCpu;
    g_previousMain = mainCpu;
  }
  input.lastBackSlot = __atomic_load_n(&g.lastBackSlot, __ATOMIC_RELAXED);
  input.lastBackRva = __atomic_load_n(&g.lastBackRva, __ATOMIC_RELAXED);
  input.tscHz = TscHz();
  const OverlapCounters overlap = SnapshotOverlapCounters();
  input.overlapSegments = FormatOverlapSegments(overlap - g_previousOverlap, input.tscHz);
  g_previousOverlap = overlap;
  LogNarrow(kInfo, FormatRenderThreadReport(input));
  for (const std::string& line : EffectTickLines()) LogNarrow(kInfo, line);
}

}  // namespace tamrisk
