#pragma once
// Occlusion-query waits: every poll of cOcclusionQueryOGL::FetchResults is
// counted, and a query that was not ready is timed from its first not-ready
// poll until the poll that finds it ready. The hook is in query_waits_win.cpp.
#include <atomic>
#include <cstdint>
#include <string>

#include "host/code_check.h"

namespace tamrisk {

constexpr uint32_t kFetchResultsRva = 0x623740;
// Bytes 18-21: the displacement of a rip-relative load of the GL function pointer.
inline const CodeSite kFetchResultsSite{
    L"cOcclusionQueryOGL::FetchResults", kFetchResultsRva,
    PatternOf("40 53 48 83 EC 20 80 79 08 00 48 8B D9 75 4A 48 8B 05 ?? ?? ?? ?? 4C 8D 44 24 30 8B 49 10 BA 67 88 00 00"),
    6};

// Added to by every polling thread.
struct QueryWaitCounters {
  std::atomic<uint64_t> fetches{0};
  std::atomic<uint64_t> notReady{0};
  std::atomic<uint64_t> waited{0};
  std::atomic<uint64_t> waitTicks{0};
  std::atomic<uint64_t> longestTicks{0};  // since start
};

// A thread's query that was not ready at its last poll (null: none), and when
// it was first found not ready.
struct PendingQuery {
  const void* query;
  uint64_t since;
};

// One poll's outcome on the polling thread; now() is read only when a wait
// starts or ends (a ready query nobody waited for costs no clock read).
template <typename Now>
inline void CountFetch(QueryWaitCounters& c, PendingQuery& pending, const void* query, bool ready, Now&& now) {
  c.fetches.fetch_add(1, std::memory_order_relaxed);
  if (ready) {
    if (pending.query != query || query == nullptr) return;
    const uint64_t waited = now() - pending.since;
    c.waited.fetch_add(1, std::memory_order_relaxed);
    c.waitTicks.fetch_add(waited, std::memory_order_relaxed);
    // A plain compare and store: two threads racing may keep the smaller, which a report can afford.
    if (waited > c.longestTicks.load(std::memory_order_relaxed)) c.longestTicks.store(waited, std::memory_order_relaxed);
    pending.query = nullptr;
    return;
  }
  c.notReady.fetch_add(1, std::memory_order_relaxed);
  if (pending.query != query) pending = {query, now()};
}

struct QueryWaitTotals {
  uint64_t fetches = 0;
  uint64_t notReady = 0;
  uint64_t waited = 0;
  uint64_t waitTicks = 0;
  uint64_t longestTicks = 0;
};

QueryWaitTotals ReadTotals(const QueryWaitCounters& counters);

// "  occlusion queries: F fetches, N not ready, W waited for, T ms waiting (U us per frame, longest L ms)":
// the window's differences; the longest wait is since start. ticksPerMs > 0.
std::string QueryWaitsLine(const QueryWaitTotals& window, uint64_t longestTicks, uint64_t frames, double ticksPerMs);

}  // namespace tamrisk
