/*
 * Finds a zone's slot from its path of names by scanning the slots once per name for a node of
 * that name under the parent just found.
 */
#include "tests/profiler/profiler_fixture.h"

#include <cstring>

namespace tamrisk::testing {

int32_t ProfilerFixture::NodeOf(std::initializer_list<const char*> path) const {
  int32_t parent = -1;
  for (const char* name : path) {
    int32_t found = -1;
    for (uint32_t slot = 0; slot < kZoneSlots && found < 0; ++slot) {
      const auto view = profiler_->ReadZoneNode(slot, false);
      if (view && view->parent == parent && std::strcmp(view->name, name) == 0) found = static_cast<int32_t>(slot);
    }
    if (found < 0) return -1;
    parent = found;
  }
  // An empty path gives -1, the same value as a miss.
  return parent;
}

}  // namespace tamrisk::testing
