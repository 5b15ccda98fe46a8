/*
 * Detects which watched fields change between points of a frame. Compare walks the object table,
 * reads the paths of objects that take part and counts differences from the values stored at the
 * preceding call, which it then overwrites.
 */
#include "probes/field_compare.h"

#include <new>

namespace tamrisk {

bool CompareState::Allocate(const TableAllocator& allocator, uint32_t capacity, size_t pathCount) {
  pathCount_ = pathCount;
  // Counters lie path by path: path 2 at point 1 is index 2 * 3 + 1 = 7.
  compared_.reset(new (std::nothrow) FieldCounter[pathCount * kComparePoints]);
  changed_.reset(new (std::nothrow) FieldCounter[pathCount * kComparePoints]);
  return compared_ && changed_ && marks_.Allocate(allocator, capacity) &&
         previous_.Allocate(allocator, uint64_t{capacity} * pathCount);
}

uint32_t CompareState::Compare(int point, const ObjectTable& objects, uint64_t vtable,
                               const std::vector<FieldPath>& paths, uint32_t serial, const HostMemory& memory) {
  uint32_t live = 0;
  for (uint32_t entry = 0; entry < objects.Capacity(); ++entry) {
    if (!objects.TakesPart(entry, serial, vtable, memory)) {
      // An object that returns later starts with a fresh reading instead of a comparison with old
      // values.
      marks_[entry] = 0;
      continue;
    }
    ++live;
    const uint64_t object = objects.Object(entry);
    uint64_t* previous = previous_.data() + size_t{entry} * pathCount_;
    const bool hasPrevious = marks_[entry] != 0;
    for (size_t p = 0; p < pathCount_; ++p) {
      const uint64_t value = ReadFieldValue(memory, object, paths[p]);
      if (hasPrevious) {
        compared_[p * kComparePoints + point].Add();
        if (value != previous[p]) changed_[p * kComparePoints + point].Add();
      }
      previous[p] = value;
    }
    marks_[entry] = 1;
  }
  return live;
}

}  // namespace tamrisk
