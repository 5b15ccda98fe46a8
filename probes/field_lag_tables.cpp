/*
 * Sizes and allocates the lag tables of one class from its path list. After a failure the tables
 * already obtained stay owned by the ClassLag, which frees them when it is destroyed or allocated
 * again.
 */
#include "probes/field_lag_tables.h"

#include <new>

namespace tamrisk {

bool ClassLag::Allocate(const TableAllocator& allocator, uint32_t capacity, const std::vector<FieldPath>& paths,
                        bool particleEmitter) {
  stride = 0;
  // ReadPathsFile built each bufferOffset as the running sum of these same sizes, so every field
  // ends within one stride.
  for (const FieldPath& path : paths) stride += static_cast<uint32_t>(path.size);
  const uint64_t fields = uint64_t{capacity} * paths.size();
  for (LagStage& stage : stages) {
    // 64-bit products: 1048576 entries x a stride of 8192 bytes is 2^33, past uint32_t.
    if (!stage.bytes.Allocate(allocator, uint64_t{capacity} * stride) || !stage.addresses.Allocate(allocator, fields) ||
        !stage.valid.Allocate(allocator, capacity))
      return false;
  }
  applied.reset(new (std::nothrow) FieldCounter[paths.size()]);
  kept.reset(new (std::nothrow) FieldCounter[paths.size()]);
  if (!applied || !kept || !writtenBack.Allocate(allocator, fields)) return false;
  if (!particleEmitter) return true;
  emitters.reset(new (std::nothrow) EmitterSnapshots);
  return emitters && emitters->Allocate(allocator, capacity);
}

}  // namespace tamrisk
