#pragma once
// Made-up processor tables for the placement tests (group 0, table order).
#include <vector>

#include "render/thread_placement.h"

namespace tamrisk::machines {

// Four cores of two hyperthreads each: CPUs 0-7.
inline const std::vector<CoreRecord> kHyperthreaded{{0x3, 0}, {0xC, 0}, {0x30, 0}, {0xC0, 0}};
// Four cores of one CPU each.
inline const std::vector<CoreRecord> kNoHyperthreads{{0x1, 0}, {0x2, 0}, {0x4, 0}, {0x8, 0}};
// Two hyperthreaded performance cores (class 1), then four efficiency cores (class 0).
inline const std::vector<CoreRecord> kHybrid{{0x3, 1}, {0xC, 1}, {0x10, 0}, {0x20, 0}, {0x40, 0}, {0x80, 0}};
inline const std::vector<CoreRecord> kOneCore{{0x1, 0}};
// Two CPUs as two cores, as on the build machine.
inline const std::vector<CoreRecord> kTwoCores{{0x1, 0}, {0x2, 0}};

// Thirty-two cores of two hyperthreads each: CPUs 0-63.
inline const std::vector<CoreRecord> kThirtyTwoCores = [] {
  std::vector<CoreRecord> cores;
  for (int core = 0; core < 32; ++core) cores.push_back({uint64_t{3} << (2 * core), 0});
  return cores;
}();

inline const std::vector<double> kAllIdle(8, 0.0);

}  // namespace tamrisk::machines
