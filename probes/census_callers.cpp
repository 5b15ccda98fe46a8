/*
 * Hashes slot, phase word and return address into a key, then finds or claims an entry for it by
 * linear probing with atomics, so several threads can record at once. Whoever claims a key fills
 * in the entry's details and publishes them through used, which ForEachUsed checks before reading
 * them.
 */
#include "probes/census_callers.h"

namespace tamrisk {

std::uint64_t CallerTable::Key(std::uint32_t slot, std::uint32_t phaseWord, std::uint64_t caller) {
  std::uint64_t key = (std::uint64_t{slot} * 0x9E3779B97F4A7C15ull) ^ (std::uint64_t{phaseWord} << 59) ^ caller;
  key ^= key >> 31;
  key *= 0xBF58476D1CE4E5B9ull;
  key ^= key >> 29;
  // The low bit keeps the key off 0, the free mark.
  return key | 1;
}

void CallerTable::Record(std::uint32_t slot, std::uint32_t phaseWord, std::uint64_t caller) noexcept {
  const std::uint64_t key = Key(slot, phaseWord, caller);
  std::uint32_t index = FirstEntry(key);
  // The mask wraps the probe, so entry 0 follows entry 16383.
  for (std::uint32_t probe = 0; probe < kProbes; ++probe, index = (index + 1) & (kEntries - 1)) {
    CallerEntry& entry = entries_[index];
    std::uint64_t seen = __atomic_load_n(&entry.key, __ATOMIC_RELAXED);
    if (seen == 0) {
      std::uint64_t expected = 0;
      if (__atomic_compare_exchange_n(&entry.key, &expected, key, false, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED)) {
        entry.slot = slot;
        entry.phaseWord = phaseWord;
        entry.caller = caller;
        // An add, not a store of 1: a thread with the same key may count
        // before the claim is complete.
        __atomic_fetch_add(&entry.count, 1, __ATOMIC_RELAXED);
        __atomic_store_n(&entry.used, 1u, __ATOMIC_RELEASE);
        return;
      }
      // The winner's key may equal this one, so it goes through the comparison below before
      // probing on.
      seen = expected;  // another thread claimed it first
    }
    if (seen == key) {
      __atomic_fetch_add(&entry.count, 1, __ATOMIC_RELAXED);
      return;
    }
  }
  __atomic_fetch_add(&overflow_, 1, __ATOMIC_RELAXED);
}

}  // namespace tamrisk
