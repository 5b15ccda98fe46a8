#pragma once
// Where the census's calls come from: a fixed open-addressing table keyed by
// (slot, phase word, return address), filled on game threads without a lock
// or allocation and read by the reporter while it changes. Entries are never
// removed; a key that finds no room in its 64 probed entries only counts as
// overflow.
#include <cstdint>

namespace tamrisk {

struct CallerEntry {
  std::uint64_t key;
  std::uint32_t used;       // set last, with release: slot, phase word and caller are then valid
  std::uint32_t slot;
  std::uint32_t phaseWord;  // phase, plus 8 for a call on another thread
  std::uint64_t caller;
  std::uint64_t count;
};

struct CallerRecord {
  std::uint32_t slot;
  std::uint32_t phaseWord;
  std::uint64_t caller;
  std::uint64_t count;
};

class CallerTable {
 public:
  static constexpr std::uint32_t kEntries = 16384;
  static constexpr std::uint32_t kProbes = 64;

  // Never 0, so 0 marks a free entry.
  static std::uint64_t Key(std::uint32_t slot, std::uint32_t phaseWord, std::uint64_t caller);
  static std::uint32_t FirstEntry(std::uint64_t key) { return static_cast<std::uint32_t>(key >> 20) & (kEntries - 1); }

  // Any thread.
  void Record(std::uint32_t slot, std::uint32_t phaseWord, std::uint64_t caller) noexcept;

  // Reporter: the used entries in table order.
  template <typename Visit>
  void ForEachUsed(Visit visit) const {
    for (const CallerEntry& entry : entries_) {
      if (__atomic_load_n(&entry.used, __ATOMIC_ACQUIRE) == 0) continue;
      visit(CallerRecord{entry.slot, entry.phaseWord, entry.caller, __atomic_load_n(&entry.count, __ATOMIC_RELAXED)});
    }
  }

  std::uint64_t Overflow() const { return __atomic_load_n(&overflow_, __ATOMIC_RELAXED); }

  // For tests: the entry as stored.
  const CallerEntry& Entry(std::uint32_t index) const { return entries_[index]; }

 private:
  CallerEntry entries_[kEntries] = {};
  std::uint64_t overflow_ = 0;
};

}  // namespace tamrisk
