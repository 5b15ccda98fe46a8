#pragma once
// The shared, lock-free table of zone nodes: one slot per distinct path of zone
// names. A slot is claimed by one compare-and-swap on its key and published by
// its ready flag; nodes are never removed.
#include <atomic>
#include <cstdint>
#include <optional>

#include "profiler/zone_stats.h"

namespace tamrisk {

constexpr uint32_t kZoneSlots = 8192;
constexpr uint32_t kZoneProbeLimit = 128;
constexpr size_t kZoneNameChars = 64;  // 63 characters and a zero

// Every field starts at zero so that the table (3.4 MB) is zero-initialised
// and costs nothing in the image; a slot's fields are written when it is claimed.
struct ZoneNode {
  std::atomic<uint64_t> key{0};  // 0 = empty
  std::atomic<uint32_t> ready{0};
  int32_t parent = 0;  // -1 for a root, once claimed
  int32_t depth = 0;
  uint32_t flags = 0;
  uint64_t nameHash = 0;
  char name[kZoneNameChars] = {};
  ZoneStats main;
  ZoneStats other;
};

// What the reporter reads of a ready node.
struct ZoneNodeView {
  int32_t parent = -1;
  int32_t depth = 0;
  uint32_t flags = 0;
  char name[kZoneNameChars] = {};
  ZoneStatsSnapshot main;
  ZoneStatsSnapshot other;
};

// Key of the node for a parent slot (0xFFFFFFFF for none) and a name hash; never 0.
uint64_t ZoneNodeKey(uint32_t parent, uint64_t nameHash);

class ZoneTable {
 public:
  // Slot of the node (parent, name), created when new; -1 when no slot is free
  // within 128 of the key's home (counted as table full).
  int32_t FindOrAddNode(int32_t parent, uint64_t nameHash, const char* name, int32_t depth);

  // Only for slots returned by FindOrAddNode (ready, immutable fields).
  uint32_t Flags(int32_t slot) const { return nodes_[slot].flags; }
  ZoneNode& Node(int32_t slot) { return nodes_[slot]; }

  std::optional<ZoneNodeView> Read(uint32_t slot, bool resetMaximum);
  // The node when it is ready (its immutable fields may then be read), else null.
  ZoneNode* ReadyNode(uint32_t slot) {
    if (slot >= kZoneSlots) return nullptr;
    ZoneNode& node = nodes_[slot];
    return node.ready.load(std::memory_order_acquire) != 0 ? &node : nullptr;
  }

  uint64_t TableFullCount() const { return tableFull_.load(std::memory_order_relaxed); }
  uint32_t NodeCount() const { return nodeCount_.load(std::memory_order_relaxed); }

 private:
  void Fill(ZoneNode& node, int32_t parent, uint64_t nameHash, const char* name, int32_t depth);

  ZoneNode nodes_[kZoneSlots];
  std::atomic<uint64_t> tableFull_{0};
  std::atomic<uint32_t> nodeCount_{0};
};

}  // namespace tamrisk
