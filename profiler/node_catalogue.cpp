#include "profiler/node_catalogue.h"

#include <cstring>

#include "profiler/report_text.h"

namespace tamrisk {

void NodeCatalogue::Learn(uint32_t slot, const ZoneNodeView& view) {
  if (slot >= kZoneSlots) return;
  KnownNode& node = nodes_[slot];
  node.parent = view.parent;
  node.depth = view.depth;
  node.flags = view.flags;
  std::memcpy(node.name, view.name, kZoneNameChars);
  node.name[kZoneNameChars - 1] = 0;
  known_[slot] = true;
}

std::string NodeCatalogue::ZonePath(uint32_t slot) const {
  std::vector<std::string> parts;
  int64_t at = slot;
  for (int walked = 0; walked < 80; ++walked) {
    if (at < 0 || at >= kZoneSlots || !known_[static_cast<size_t>(at)]) {
      parts.push_back("?");
      break;
    }
    const KnownNode& node = nodes_[static_cast<size_t>(at)];
    parts.push_back(CsvName(node.name));
    if (node.parent == -1) break;
    at = node.parent;
  }
  std::string path;
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
    if (part != parts.rbegin()) path += '/';
    path += *part;
  }
  return path;
}

}  // namespace tamrisk
