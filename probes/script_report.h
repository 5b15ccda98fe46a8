#pragma once
// The script probe's report window: ".scripts.csv" rows for the keys that
// ran in the window, the eight largest by exclusive time, and the shared lock,
// all from a snapshot of the counters and the previous window's values.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "probes/script_table.h"

namespace tamrisk {

struct ScriptKeyCounts {
  uint64_t calls = 0;
  uint64_t totalTicks = 0;
  uint64_t exclusiveTicks = 0;
};

struct ScriptKeySnapshot {
  uint32_t index = 0;
  std::string key;
  ScriptKeyCounts counts;
};

struct ScriptLockSnapshot {
  uint64_t acquires = 0;
  uint64_t acquireTicks = 0;
  uint64_t releases = 0;
  uint64_t releaseTicks = 0;
};

// The used entries in table order, and the lock counters, as read now.
struct ScriptsSnapshot {
  std::vector<ScriptKeySnapshot> keys;
  ScriptLockSnapshot locks;
};

ScriptsSnapshot SnapshotScripts(const ScriptKeyTable& table, const ScriptLockCounters& locks);

struct ScriptsWindowInfo {
  uint64_t window = 0;
  double elapsedSeconds = 0;
  std::string_view step = "base";
  double windowSeconds = 0;
  uint64_t ticks = 0;         // GameLoop zones of the window; 0: window seconds x 60 instead
  double ticksPerSecond = 0;  // of the time-stamp counter
};

struct ScriptsWindow {
  std::string rows;      // all of the window's ".scripts.csv" rows
  std::string topLine;   // "  scripts excl ms/tick: ..."
  std::string lockLine;  // "  AngelScript RW lock per tick: ..."
};

class ScriptsReporter {
 public:
  // The window from `now`'s differences to the previous call's; `now` becomes the previous.
  ScriptsWindow Window(const ScriptsSnapshot& now, const ScriptsWindowInfo& info);

 private:
  std::vector<ScriptKeyCounts> previous_ = std::vector<ScriptKeyCounts>(script_probe::kKeyEntries);
  ScriptLockSnapshot previousLocks_;
};

}  // namespace tamrisk
