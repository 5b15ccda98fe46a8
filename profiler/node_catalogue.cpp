/*
 * Keeps a private copy of each zone node it is taught, with the CSV text prepared, and builds
 * paths by following parent slots through those copies. Learn must have seen a node and its
 * ancestors before a path prints in full; until then it starts with "?". Finished paths are cached
 * as byte runs in one shared buffer, which learning a slot again empties.
 */
#include "profiler/node_catalogue.h"

#include <algorithm>
#include <cstring>

namespace tamrisk {
namespace {

constexpr int kPathLimit = 80;

}  // namespace

void NodeCatalogue::Learn(uint32_t slot, int32_t parent, int32_t depth, uint32_t flags, const char* name) {
  if (slot >= kZoneSlots) return;
  if (known_[slot]) {
    // Learnt again (only ever in tests): paths through it may change.
    std::fill(pathLength_.begin(), pathLength_.end(), 0);
    // The offsets can stay stale, because a zero length already marks a slot as uncached.
    pathBytes_.clear();
  }
  KnownNode& node = nodes_[slot];
  node.parent = parent;
  node.depth = depth;
  node.flags = flags;
  size_t length = 0;
  while (length + 1 < kZoneNameChars && name[length] != 0) ++length;
  std::memcpy(node.name, name, length);
  std::memset(node.name + length, 0, kZoneNameChars - length);
  // As CsvName: separators become a space, "/" a backslash.
  for (size_t i = 0; i < length; ++i) {
    // Characters are replaced one for one, so csvName is as long as name and nameLength serves
    // both.
    const char c = name[i];
    node.csvName[i] = (c == '\t' || c == '\n' || c == '\r' || c == '"' || c == ',') ? ' ' : c == '/' ? '\\' : c;
  }
  std::memset(node.csvName + length, 0, kZoneNameChars - length);
  node.nameLength = static_cast<uint32_t>(length);
  char* head = node.csvHead;
  head = text::PutUnsigned(head, slot);
  *head++ = ',';
  head = text::PutSigned(head, parent);
  *head++ = ',';
  head = text::PutUnsigned(head, static_cast<unsigned>(depth));
  *head++ = ',';
  node.headLength = static_cast<uint32_t>(head - node.csvHead);
  known_[slot] = 1;
}

char* NodeCatalogue::PutZonePath(uint32_t slot, char* out) const {
  bool complete = false;
  return WritePath(slot, out, complete);
}

char* NodeCatalogue::WritePath(uint32_t slot, char* out, bool& complete) const {
  // Walk up first, then write from the root down.
  int32_t chain[kPathLimit];
  int count = 0;
  bool unknownTop = false;
  int64_t at = slot;
  while (count < kPathLimit) {
    // Also catches a negative parent other than -1, before it could be used as an index.
    if (at < 0 || at >= kZoneSlots || !known_[static_cast<size_t>(at)]) {
      unknownTop = true;
      break;
    }
    chain[count++] = static_cast<int32_t>(at);
    const int32_t parent = nodes_[static_cast<size_t>(at)].parent;
    if (parent == -1) break;
    at = parent;
  }
  complete = !unknownTop;
  if (unknownTop) {
    *out++ = '?';
    // An unknown slot asked for directly gives just "?", while a known node "Draw" under an
    // unknown parent gives "?/Draw".
    if (count > 0) *out++ = '/';
  }
  for (int i = count - 1; i >= 0; --i) {
    const KnownNode& node = nodes_[static_cast<size_t>(chain[i])];
    out = text::Put(out, std::string_view(node.csvName, node.nameLength));
    if (i > 0) *out++ = '/';
  }
  return out;
}

char* NodeCatalogue::PutCachedZonePath(uint32_t slot, char* out) {
  if (slot < kZoneSlots && pathLength_[slot] != 0) {
    const uint32_t length = pathLength_[slot];
    std::memcpy(out, &pathBytes_[pathOffset_[slot]], length);
    return out + length;
  }
  bool complete = false;
  char* end = WritePath(slot, out, complete);
  const auto length = static_cast<uint32_t>(end - out);
  // Only paths that will not change (every node known) and are not long.
  if (complete && length > 0 && length <= kCacheablePath) {
    // An offset is kept rather than a pointer, since the insert below may reallocate pathBytes_.
    pathOffset_[slot] = static_cast<uint32_t>(pathBytes_.size());
    pathLength_[slot] = static_cast<uint16_t>(length);
    pathBytes_.insert(pathBytes_.end(), out, end);
  }
  return end;
}

std::string NodeCatalogue::ZonePath(uint32_t slot) const {
  TextBuffer path;
  AppendZonePath(slot, path);
  return std::string(path.View());
}

}  // namespace tamrisk
