#pragma once
// The script probe's counters: the key table (2048 fixed entries, claimed by
// compare-and-swap, never cleared), the per-thread nesting of executions and
// the shared lock's counters. No lock and no allocation: executions on any
// thread count here, the reporter reads while they do.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "probes/script_key.h"

namespace tamrisk {

namespace script_probe {
constexpr uint32_t kKeyEntries = 2048;
constexpr uint32_t kKeyProbes = 64;          // entries tried from a key's start
constexpr uint32_t kNoKey = kKeyEntries;     // the index of a key the table had no room for
constexpr uint32_t kMaxDepth = 16;           // timed executions in progress on one thread
}  // namespace script_probe

// One key. `hash` 0 is a free entry; `used` is set once `text` is complete.
struct alignas(64) ScriptKeyEntry {
  std::atomic<uint64_t> hash{0};
  std::atomic<uint32_t> used{0};
  char text[script_probe::kKeyBytes] = {};
  std::atomic<uint64_t> calls{0};
  std::atomic<uint64_t> totalTicks{0};
  std::atomic<uint64_t> exclusiveTicks{0};
};

class ScriptKeyTable {
 public:
  // The key's entry, claimed if it is new: from entry (hash >> 9) & 2047 on,
  // up to 64 entries (wrapping), a free one is taken by compare-and-swap of its
  // hash, then the key is copied and `used` set; an entry with the same hash is
  // the key's. kNoKey when none of the 64 was either.
  uint32_t Find(const char* key, size_t length);

  // Adds one call of `elapsed` ticks, `child` of them in nested executions.
  void Count(uint32_t index, uint64_t elapsed, uint64_t child) {
    if (index >= script_probe::kKeyEntries) return;
    ScriptKeyEntry& entry = entries_[index];
    entry.calls.fetch_add(1, std::memory_order_relaxed);
    entry.totalTicks.fetch_add(elapsed, std::memory_order_relaxed);
    entry.exclusiveTicks.fetch_add(child < elapsed ? elapsed - child : 0, std::memory_order_relaxed);
  }

  ScriptKeyEntry& Entry(uint32_t index) { return entries_[index]; }
  const ScriptKeyEntry& Entry(uint32_t index) const { return entries_[index]; }

 private:
  ScriptKeyEntry entries_[script_probe::kKeyEntries];
};

// One timed execution in progress.
struct ScriptFrame {
  uint64_t startTicks;
  uint64_t childTicks;
  int32_t key;
};

// A thread's own state, zero when the thread starts.
struct ScriptThreadState {
  char pendingName[script_probe::kPendingNameBytes];  // CSV-safe; empty once an Execute took it
  uint32_t depth;
  ScriptFrame frames[script_probe::kMaxDepth];
};

// The key of an execution on this thread (FormatScriptKey), which takes the
// pending name: the next execution without a Prepare in between gets "?".
inline size_t TakeScriptKey(ScriptThreadState& state, char (&key)[script_probe::kKeyBytes], const char* phase,
                            bool mainThread, const char* nameA, const char* nameB) {
  const size_t length = FormatScriptKey(key, phase, mainThread, nameA, nameB, state.pendingName);
  state.pendingName[0] = 0;
  return length;
}

// Opens a frame for an execution under `key` at time `now`; false at depth 16
// or more, when the execution runs untimed.
inline bool EnterScript(ScriptThreadState& state, uint32_t key, uint64_t now) {
  if (state.depth >= script_probe::kMaxDepth) return false;
  state.frames[state.depth] = {now, 0, static_cast<int32_t>(key)};
  state.depth += 1;
  return true;
}

// Closes the innermost frame at time `now`: its time counts under its key,
// without what nested executions took, and as child time of the frame below.
inline void LeaveScript(ScriptThreadState& state, ScriptKeyTable& table, uint64_t now) {
  state.depth -= 1;
  const ScriptFrame frame = state.frames[state.depth];
  const uint64_t elapsed = now - frame.startTicks;
  if (state.depth > 0) state.frames[state.depth - 1].childTicks += elapsed;
  table.Count(static_cast<uint32_t>(frame.key), elapsed, frame.childTicks);
}

// AngelScript's shared read lock: calls and ticks of each side, one cache line each.
struct alignas(64) ScriptLockSide {
  std::atomic<uint64_t> calls{0};
  std::atomic<uint64_t> ticks{0};

  void Add(uint64_t elapsed) {
    calls.fetch_add(1, std::memory_order_relaxed);
    ticks.fetch_add(elapsed, std::memory_order_relaxed);
  }
};

struct ScriptLockCounters {
  ScriptLockSide acquires;
  ScriptLockSide releases;
};

}  // namespace tamrisk
