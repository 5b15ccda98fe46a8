#include "render/render_job_queue.h"

#include "profiler/text_append.h"

namespace tamrisk {

int64_t OwnQueueWorkers(const QueueShape& engine, int32_t configuredWorkers) {
  if (!engine.read || engine.slots < 16 || engine.slots > 65536 || engine.workers < 0 || engine.workers > 64) return -1;
  return configuredWorkers > 0 ? configuredWorkers : engine.workers;
}

RenderJobCounters operator-(const RenderJobCounters& later, const RenderJobCounters& earlier) {
  return {later.jobs - earlier.jobs, later.kicks - earlier.kicks, later.waits - earlier.waits,
          later.waitTicks - earlier.waitTicks};
}

std::string RenderJobsLine(bool built, int64_t workers, const RenderJobCounters& window, double waitMs) {
  std::string line;
  AppendFormat(line, "  render jobs: %s, %d workers | %llu jobs, %llu kicks, %llu waits, %.2f ms in Wait",
               built ? "own queue" : "queue not built yet", built ? static_cast<int>(workers) : 0,
               static_cast<unsigned long long>(window.jobs), static_cast<unsigned long long>(window.kicks),
               static_cast<unsigned long long>(window.waits), waitMs);
  return line;
}

std::string OwnQueueBuiltLine(int64_t workers, int64_t slots, double buildMs) {
  std::string line;
  AppendFormat(line, "Render jobs: the render thread's job queue has %lld workers and %lld slots (built in %.1f ms)",
               static_cast<long long>(workers), static_cast<long long>(slots), buildMs);
  return line;
}

}  // namespace tamrisk
