#pragma once
// Compare mode: at each of three points of a frame the paths of every object
// taking part are read and compared with the object's values at the point
// before, counting per path and point how often they were compared and how
// often they had changed.
#include <cstdint>
#include <memory>
#include <vector>

#include "probes/field_counter.h"
#include "probes/field_objects.h"
#include "probes/field_path.h"

namespace tamrisk {

// 0 the end of a tick, 1 the start of RenderAll ("between"), 2 its end ("render").
constexpr int kComparePoints = 3;

class CompareState {
 public:
  // Snapshot marks and previous values for `capacity` objects of `pathCount` paths.
  bool Allocate(const TableAllocator& allocator, uint32_t capacity, size_t pathCount);

  // Returns the objects that took part.
  uint32_t Compare(int point, const ObjectTable& objects, uint64_t vtable, const std::vector<FieldPath>& paths,
                   uint32_t serial, const HostMemory& memory);

  uint64_t Compared(size_t path, int point) const { return compared_[path * kComparePoints + point].Get(); }
  uint64_t Changed(size_t path, int point) const { return changed_[path * kComparePoints + point].Get(); }

 private:
  ZeroedTable<uint8_t> marks_;
  ZeroedTable<uint64_t> previous_;
  std::unique_ptr<FieldCounter[]> compared_;
  std::unique_ptr<FieldCounter[]> changed_;
  size_t pathCount_ = 0;
};

}  // namespace tamrisk
