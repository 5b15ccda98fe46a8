/*
 * Finds or creates nodes by mixing the parent slot and name hash into a key and probing linearly
 * from its home slot. The thread whose compare-and-swap sets the key fills the slot and raises
 * ready last; others that meet the same key spin until then. The reporter's reads skip slots that
 * are not ready.
 */
#include "profiler/zone_table.h"

#include "profiler/zone_names.h"

namespace tamrisk {

uint64_t ZoneNodeKey(uint32_t parent, uint64_t nameHash) {
  // The addition is done in 64 bits, so parent 0xFFFFFFFF gives 2^32 instead of wrapping to 0.
  uint64_t k = (static_cast<uint64_t>(parent) + 1) * 0x9E3779B97F4A7C15ull;
  k ^= nameHash;
  k ^= k >> 31;
  k *= 0xBF58476D1CE4E5B9ull;
  k ^= k >> 29;
  // Bit 0 is forced on because key 0 marks an empty slot.
  return k | 1;
}

int32_t ZoneTable::FindOrAddNode(int32_t parent, uint64_t nameHash, const char* name, int32_t depth) {
  const uint64_t key = ZoneNodeKey(static_cast<uint32_t>(parent), nameHash);
  uint32_t slot = static_cast<uint32_t>(key >> 7) & (kZoneSlots - 1);
  for (uint32_t probe = 0; probe < kZoneProbeLimit; ++probe, slot = (slot + 1) & (kZoneSlots - 1)) {
    ZoneNode& node = nodes_[slot];
    uint64_t seen = node.key.load(std::memory_order_acquire);
    if (seen == 0) {
      if (node.key.compare_exchange_strong(seen, key, std::memory_order_acq_rel)) {
        Fill(node, parent, nameHash, name, depth);
        return static_cast<int32_t>(slot);
      }
      // Another thread claimed it first: `seen` now holds its key.
    }
    // A lost claim falls through to here, since the winner may have added this very node.
    if (seen == key) {
      while (node.ready.load(std::memory_order_acquire) == 0) __builtin_ia32_pause();
      return static_cast<int32_t>(slot);
    }
  }
  tableFull_.fetch_add(1, std::memory_order_relaxed);
  return -1;
}

void ZoneTable::Fill(ZoneNode& node, int32_t parent, uint64_t nameHash, const char* name, int32_t depth) {
  node.parent = parent;
  node.depth = depth;
  node.nameHash = nameHash;
  size_t i = 0;
  for (; i + 1 < kZoneNameChars && name[i] != 0; ++i) node.name[i] = name[i];
  node.name[i] = 0;
  // The parent must be ready by now, as its flags feed the child's.
  node.flags = ClassifyZone(name, parent >= 0 ? nodes_[parent].flags : 0, depth);
  // The release store comes after the plain fields, so whoever loads 1 with acquire sees them
  // complete.
  node.ready.store(1, std::memory_order_release);
  nodeCount_.fetch_add(1, std::memory_order_relaxed);
}

std::optional<ZoneNodeView> ZoneTable::Read(uint32_t slot, bool resetMaximum) {
  if (slot >= kZoneSlots) return std::nullopt;
  ZoneNode& node = nodes_[slot];
  if (node.ready.load(std::memory_order_acquire) == 0) return std::nullopt;
  ZoneNodeView view;
  view.parent = node.parent;
  view.depth = node.depth;
  view.flags = node.flags;
  for (size_t i = 0; i < kZoneNameChars; ++i) view.name[i] = node.name[i];
  view.main = ReadZoneStats(node.main, resetMaximum);
  view.other = ReadZoneStats(node.other, resetMaximum);
  return view;
}

}  // namespace tamrisk
