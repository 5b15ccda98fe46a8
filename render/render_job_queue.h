#pragma once
// The render thread's own job queue: which queue a job call really goes to,
// whether the engine's queue has a shape the own queue can copy, and the
// per-window line. The hooks and the game's functions are in
// render_job_queue_win.cpp.
#include <cstdint>
#include <string>

#include "host/job_queue_sites.h"

namespace tamrisk {

// Where the queue's fields are, and the engine object's pointer to its queue.
namespace job_queue_layout {
constexpr uint32_t kEngineQueue = 88;
constexpr uint32_t kSlots = 32;    // u64
constexpr uint32_t kWorkers = 64;  // u64
constexpr uint32_t kSize = 104;
}  // namespace job_queue_layout

// The render thread's view of the queues; touched by the render thread only,
// once the hooks are live.
struct QueueRedirect {
  uint32_t renderThread = 0;   // fixed at installation
  uintptr_t engineQueue = 0;   // 0: not looked up yet
  uintptr_t ownQueue = 0;      // 0: not built (yet, or for good)
  bool lookedUp = false;
  bool buildAttempted = false;
};

// The queue a call on `queue` from `thread` goes to: unchanged unless the
// render thread calls on the engine's queue, which then goes to the own queue
// (built at that first call) or stays when there is none. The other threads'
// calls cost the one compare. lookUp() → the engine's queue (0 when unknown);
// build() → the own queue (0 when it was not built).
template <typename LookUp, typename Build>
inline uintptr_t RedirectQueue(QueueRedirect& r, uintptr_t queue, uint32_t thread, LookUp&& lookUp, Build&& build) {
  if (thread != r.renderThread || queue == 0) return queue;
  if (!r.lookedUp) {
    r.engineQueue = lookUp();
    r.lookedUp = true;
  }
  if (queue != r.engineQueue) return queue;
  if (r.ownQueue == 0 && !r.buildAttempted) {
    r.buildAttempted = true;
    r.ownQueue = build();
  }
  return r.ownQueue != 0 ? r.ownQueue : queue;
}

// The engine queue's slot and worker counts as read (false: a read failed).
struct QueueShape {
  bool read = false;
  int64_t slots = 0;
  int64_t workers = 0;
};

// The own queue's worker count, or -1 when the engine's queue does not look
// as expected (then the render thread keeps using it).
int64_t OwnQueueWorkers(const QueueShape& engine, int32_t configuredWorkers);

// Cumulative counters, added to by the render thread only.
struct RenderJobCounters {
  uint64_t jobs = 0;
  uint64_t kicks = 0;
  uint64_t waits = 0;
  uint64_t waitTicks = 0;  // time-stamp ticks in the own queue's Wait
};

RenderJobCounters operator-(const RenderJobCounters& later, const RenderJobCounters& earlier);

// "  render jobs: own queue, 4 workers | 120 jobs, 40 kicks, 40 waits, 1.25 ms in Wait".
std::string RenderJobsLine(bool built, int64_t workers, const RenderJobCounters& window, double waitMs);

// "Render jobs: the render thread's job queue has 4 workers and 1024 slots (built in 0.3 ms)".
std::string OwnQueueBuiltLine(int64_t workers, int64_t slots, double buildMs);

}  // namespace tamrisk
