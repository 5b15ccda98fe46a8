/*
 * Turns the counters that script executions keep raising into the text of one report window.
 * SnapshotScripts copies the used table entries and the lock counters while other threads may
 * still be counting. Window subtracts the values kept from its previous call, builds a row for
 * each key that ran, then the top line and the lock line. The counters are only added to, so the
 * differences are the window's own amounts, provided that snapshots reach a reporter in the order
 * they were taken.
 */
#include "probes/script_report.h"

#include <algorithm>
#include <utility>

#include "profiler/text_append.h"

namespace tamrisk {

ScriptsSnapshot SnapshotScripts(const ScriptKeyTable& table, const ScriptLockCounters& locks) {
  ScriptsSnapshot snapshot;
  for (uint32_t i = 0; i < script_probe::kKeyEntries; ++i) {
    const ScriptKeyEntry& entry = table.Entry(i);
    // Pairs with the release store in Find: an entry that is claimed but whose text is still being
    // copied is skipped, and its calls appear in a later snapshot.
    if (entry.used.load(std::memory_order_acquire) == 0) continue;
    ScriptKeySnapshot key;
    key.index = i;
    key.key = entry.text;
    // The three loads are not one atomic cut: Count may be between its additions, so a call can be
    // in this snapshot and its ticks in the next.
    key.counts.calls = entry.calls.load(std::memory_order_relaxed);
    key.counts.totalTicks = entry.totalTicks.load(std::memory_order_relaxed);
    key.counts.exclusiveTicks = entry.exclusiveTicks.load(std::memory_order_relaxed);
    snapshot.keys.push_back(std::move(key));
  }
  snapshot.locks.acquires = locks.acquires.calls.load(std::memory_order_relaxed);
  snapshot.locks.acquireTicks = locks.acquires.ticks.load(std::memory_order_relaxed);
  snapshot.locks.releases = locks.releases.calls.load(std::memory_order_relaxed);
  snapshot.locks.releaseTicks = locks.releases.ticks.load(std::memory_order_relaxed);
  return snapshot;
}

namespace {

// `key` points into the snapshot given to Window, so it must not outlive that call.
struct KeyWindow {
  const std::string* key;
  ScriptKeyCounts counts;
};

}  // namespace

ScriptsWindow ScriptsReporter::Window(const ScriptsSnapshot& now, const ScriptsWindowInfo& info) {
  const double per = info.ticks > 0 ? static_cast<double>(info.ticks) : info.windowSeconds * 60;
  // At 3 GHz this is 1/3000; an unknown frequency gives times of 0 instead of a division by zero.
  const double microsPerTick = info.ticksPerSecond > 0 ? 1e6 / info.ticksPerSecond : 0;
  const std::string step(info.step);

  ScriptsWindow out;
  std::vector<KeyWindow> ran;
  for (const ScriptKeySnapshot& key : now.keys) {
    // Entries are never released, so a table index means the same key in every snapshot and can
    // select its previous values.
    ScriptKeyCounts& previous = previous_[key.index];
    const ScriptKeyCounts window{key.counts.calls - previous.calls, key.counts.totalTicks - previous.totalTicks,
                                 key.counts.exclusiveTicks - previous.exclusiveTicks};
    previous = key.counts;
    if (window.calls == 0) continue;
    AppendFormat(out.rows, "%llu,%.3f,%s,%llu,%.1f,%.1f,%s\n", static_cast<unsigned long long>(info.window),
                 info.elapsedSeconds, step.c_str(), static_cast<unsigned long long>(window.calls),
                 static_cast<double>(window.totalTicks) * microsPerTick,
                 static_cast<double>(window.exclusiveTicks) * microsPerTick, key.key.c_str());
    ran.push_back({&key.key, window});
  }

  std::stable_sort(ran.begin(), ran.end(), [](const KeyWindow& a, const KeyWindow& b) {
    return a.counts.exclusiveTicks > b.counts.exclusiveTicks;
  });
  out.topLine = "  scripts excl ms/tick:";
  for (size_t i = 0; i < ran.size() && i < 8; ++i) {
    // 6,000,000 ticks at 3 GHz are 2 ms; over 100 game ticks the line shows 0.020.
    const double exclusiveMs = static_cast<double>(ran[i].counts.exclusiveTicks) * microsPerTick / 1e3;
    AppendFormat(out.topLine, " %s %.3f (%.1f/t) |", ran[i].key->c_str(), exclusiveMs / per,
                 static_cast<double>(ran[i].counts.calls) / per);
  }

  const ScriptLockSnapshot& locks = now.locks;
  const auto perTick = [per](uint64_t count) { return static_cast<double>(count) / per; };
  const auto msPerTick = [per, microsPerTick](uint64_t ticks) {
    return static_cast<double>(ticks) * microsPerTick / 1e3 / per;
  };
  AppendFormat(out.lockLine, "  AngelScript RW lock per tick: %.1f shared acquires (%.4f ms), %.1f releases (%.4f ms)",
               perTick(locks.acquires - previousLocks_.acquires),
               msPerTick(locks.acquireTicks - previousLocks_.acquireTicks),
               perTick(locks.releases - previousLocks_.releases),
               msPerTick(locks.releaseTicks - previousLocks_.releaseTicks));
  // Replaced only after the line is formatted; earlier, every difference would be 0.
  previousLocks_ = locks;
  return out;
}

}  // namespace tamrisk
