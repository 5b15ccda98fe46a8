/*
 * Finds or claims a key's entry by linear probing without a lock; a claimed entry keeps its hash,
 * so callers may hold on to the index.
 */
#include "probes/script_table.h"

#include <algorithm>
#include <cstring>

namespace tamrisk {

uint32_t ScriptKeyTable::Find(const char* key, size_t length) {
  using namespace script_probe;
  const uint64_t hash = HashScriptKey(key, length);
  const uint32_t start = static_cast<uint32_t>(hash >> 9) & (kKeyEntries - 1);
  for (uint32_t probe = 0; probe < kKeyProbes; ++probe) {
    // The mask wraps the probe: from start 2047, probe 1 looks at entry 0.
    const uint32_t index = (start + probe) & (kKeyEntries - 1);
    ScriptKeyEntry& entry = entries_[index];
    uint64_t seen = entry.hash.load(std::memory_order_acquire);
    if (seen == 0) {
      // Only the thread that wins the exchange writes the text.
      if (entry.hash.compare_exchange_strong(seen, hash, std::memory_order_acq_rel)) {
        const size_t copied = std::min(length, kKeyBytes - 1);
        std::memcpy(entry.text, key, copied);
        entry.text[copied] = 0;
        entry.used.store(1, std::memory_order_release);
        return index;
      }
      // Another thread claimed it first: `seen` is now its hash.
    }
    if (seen == hash) return index;
  }
  return kNoKey;
}

}  // namespace tamrisk
