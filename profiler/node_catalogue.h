#pragma once
// The reporter's view of the zone table: what it has learnt of every node that
// was ever ready, so that paths can be printed without touching the live table.
// A node's name, parent and depth never change once it is ready, so each is
// learnt once, with its CSV-safe name ready for the paths of every window.
#include <cstdint>
#include <string>
#include <vector>

#include "profiler/text_append.h"
#include "profiler/zone_table.h"

namespace tamrisk {

// What the rows of a window read comes first, on the node's first two cache lines.
struct KnownNode {
  int32_t parent = -1;
  int32_t depth = 0;
  uint32_t flags = 0;
  uint32_t nameLength = 0;
  uint32_t headLength = 0;
  char csvHead[24] = {};  // "slot,parent,depth," of its ".zones.csv" rows
  char csvName[kZoneNameChars] = {};  // CsvName(name)
  char name[kZoneNameChars] = {};
};

class NodeCatalogue {
 public:
  NodeCatalogue() : nodes_(kZoneSlots), known_(kZoneSlots, 0), pathOffset_(kZoneSlots, 0), pathLength_(kZoneSlots, 0) {}

  void Learn(uint32_t slot, const ZoneNodeView& view) { Learn(slot, view.parent, view.depth, view.flags, view.name); }
  void Learn(uint32_t slot, int32_t parent, int32_t depth, uint32_t flags, const char* name);
  bool IsKnown(uint32_t slot) const { return slot < kZoneSlots && known_[slot] != 0; }
  // Only for known slots.
  const KnownNode& Node(uint32_t slot) const { return nodes_[slot]; }

  // Names from the root down joined by "/", each through CsvName; an unknown
  // node shows "?" and ends the walk (at most 80 nodes).
  std::string ZonePath(uint32_t slot) const;
  void AppendZonePath(uint32_t slot, TextBuffer& out) const { out.Commit(PutZonePath(slot, out.Reserve(kZonePathRoom))); }
  // Writes the path into a buffer of kZonePathRoom bytes; returns its end.
  char* PutZonePath(uint32_t slot, char* out) const;
  static constexpr size_t kZonePathRoom = 80 * kZoneNameChars + 2;
  // The same, kept after the first time: a path through known nodes only
  // never changes. Reporter thread only.
  char* PutCachedZonePath(uint32_t slot, char* out);

 private:
  static constexpr uint32_t kCacheablePath = 256;

  char* WritePath(uint32_t slot, char* out, bool& complete) const;

  std::vector<KnownNode> nodes_;
  std::vector<uint8_t> known_;
  // Cached paths: offset and length in pathBytes_ per slot (length 0: none yet).
  std::vector<uint32_t> pathOffset_;
  std::vector<uint16_t> pathLength_;
  std::vector<char> pathBytes_;
};

}  // namespace tamrisk
