#pragma once
// The lag-mode tables of one watched class: two stages of field bytes, field
// addresses and valid flags for every object entry, the fields written back
// in the current frame, and the per-path counts.
#include <cstdint>
#include <memory>
#include <vector>

#include "probes/field_counter.h"
#include "probes/field_lag_emitters.h"
#include "probes/field_path.h"

namespace tamrisk {

struct LagStage {
  ZeroedTable<uint8_t> bytes;       // capacity x stride
  ZeroedTable<uint64_t> addresses;  // capacity x paths; 0 where a path could not be read
  ZeroedTable<uint8_t> valid;       // capacity
};

struct ClassLag {
  LagStage stages[2];
  ZeroedTable<uint32_t> writtenBack;  // entry x paths + path, for the restore
  uint32_t writtenCount = 0;
  std::unique_ptr<FieldCounter[]> applied;  // per path
  std::unique_ptr<FieldCounter[]> kept;     // per path
  FieldCounter replaced;
  uint32_t stride = 0;                         // the sum of the path sizes
  std::unique_ptr<EmitterSnapshots> emitters;  // the particle emitter class only

  bool Allocate(const TableAllocator& allocator, uint32_t capacity, const std::vector<FieldPath>& paths,
                bool particleEmitter);
};

}  // namespace tamrisk
