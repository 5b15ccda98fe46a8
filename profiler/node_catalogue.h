#pragma once
// The reporter's view of the zone table: what it has learnt of every node that
// was ever ready, so that paths can be printed without touching the live table.
#include <cstdint>
#include <string>
#include <vector>

#include "profiler/zone_table.h"

namespace tamrisk {

struct KnownNode {
  int32_t parent = -1;
  int32_t depth = 0;
  uint32_t flags = 0;
  char name[kZoneNameChars] = {};
};

class NodeCatalogue {
 public:
  NodeCatalogue() : nodes_(kZoneSlots), known_(kZoneSlots, false) {}

  void Learn(uint32_t slot, const ZoneNodeView& view);
  bool IsKnown(uint32_t slot) const { return slot < kZoneSlots && known_[slot]; }
  // Only for known slots.
  const KnownNode& Node(uint32_t slot) const { return nodes_[slot]; }

  // Names from the root down joined by "/", each through CsvName; an unknown
  // node shows "?" and ends the walk (at most 80 nodes).
  std::string ZonePath(uint32_t slot) const;

 private:
  std::vector<KnownNode> nodes_;
  std::vector<bool> known_;
};

}  // namespace tamrisk
