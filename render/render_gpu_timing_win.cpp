// GPU timestamps of one frame in 8 on the render thread: four queries per
// frame (frame begin, after the upload fence, before and after the present) in
// a ring of four frames, read when their entry comes round again so that the
// reads never stall.
#include "render/render_core_win.h"

namespace tamrisk::render_core {
namespace {

struct GpuEntry {
  uint32_t query[4] = {};
  int64_t cpuSideAtRenderAll = 0;
  int64_t cpuSideAtSwap = 0;
  bool pending = false;
};

GpuEntry g_entries[4];
uint32_t g_frames = 0;
uint32_t g_current = 0;
bool g_namesMade = false;
bool g_timing = false;  // the frame being drawn is timed

void ReadEntry(GpuEntry& entry) {
  entry.pending = false;
  int32_t available = 0;
  g.gl.getQueryObjectiv(entry.query[3], kGlQueryResultAvailable, &available);
  if (available == 0) return;  // dropped: its turn came again before the GPU got there
  GpuTimedFrame frame;
  for (int i = 0; i < 4; ++i) g.gl.getQueryObjectui64v(entry.query[i], kGlQueryResult, &frame.query[i]);
  frame.cpuSideAtRenderAll = entry.cpuSideAtRenderAll;
  frame.cpuSideAtSwap = entry.cpuSideAtSwap;
  RenderThreadCounters sums = {};
  AddGpuTimedFrame(frame, sums);
  Bump(g.counters.gpuTimedFrames, sums.gpuTimedFrames);
  Bump(g.counters.gpuRenderToSwapNs, sums.gpuRenderToSwapNs);
  Bump(g.counters.gpuFenceWaitNs, sums.gpuFenceWaitNs);
  Bump(g.counters.gpuSwapNs, sums.gpuSwapNs);
  Bump(g.counters.gpuQueuedAtRenderAllNs, sums.gpuQueuedAtRenderAllNs);
  Bump(g.counters.gpuQueuedAtSwapNs, sums.gpuQueuedAtSwapNs);
}

}  // namespace

void GpuFrameBegin() {
  if (!g.gpuTiming || g_frames++ % 8 != 0) return;
  if (!g_namesMade) {
    uint32_t names[16] = {};
    g.gl.genQueries(16, names);
    for (int e = 0; e < 4; ++e)
      for (int q = 0; q < 4; ++q) g_entries[e].query[q] = names[e * 4 + q];
    g_namesMade = true;
  }
  GpuEntry& entry = g_entries[g_current];
  if (entry.pending) ReadEntry(entry);
  g.gl.getInteger64v(kGlTimestamp, &entry.cpuSideAtRenderAll);
  g.gl.queryCounter(entry.query[0], kGlTimestamp);
  g.gl.flush();
  g_timing = true;
}

void GpuAfterFence() {
  if (g_timing) g.gl.queryCounter(g_entries[g_current].query[1], kGlTimestamp);
}

void GpuBeforePresent() {
  if (!g_timing) return;
  GpuEntry& entry = g_entries[g_current];
  g.gl.getInteger64v(kGlTimestamp, &entry.cpuSideAtSwap);
  g.gl.queryCounter(entry.query[2], kGlTimestamp);
}

void GpuAfterPresent() {
  if (!g_timing) return;
  GpuEntry& entry = g_entries[g_current];
  g.gl.queryCounter(entry.query[3], kGlTimestamp);
  entry.pending = true;
  g_current = (g_current + 1) % 4;
  g_timing = false;
}

}  // namespace tamrisk::render_core
