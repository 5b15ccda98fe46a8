#pragma once
// One class of the watch list: its primary vtable, its paths, the objects
// seen and the state of the mode in use.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "probes/field_compare.h"
#include "probes/field_lag_tables.h"
#include "probes/field_objects.h"
#include "probes/field_path.h"

namespace tamrisk {

struct WatchedClass {
  std::string name;
  uint64_t vtable = 0;
  std::vector<FieldPath> paths;
  ObjectTable objects;
  CompareState compare;            // allocated in compare mode
  ClassLag lag;                    // allocated in lag mode
  std::atomic<uint32_t> live{0};  // objects taking part at the last comparison or snapshot
};

}  // namespace tamrisk
