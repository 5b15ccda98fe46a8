#pragma once
// Where a call that reached the census's stub goes: watched slots to the field
// watch with the complete object, every other slot to the caller table. Runs on
// game threads inside their calls: no lock, no allocation, no exception.
#include <cstdint>

#include "probes/census.h"
#include "probes/census_callers.h"

namespace tamrisk {

struct WatchedSlotTarget {
  std::uint32_t position = 0;  // the class's place in the watch list
  std::int32_t offset = 0;     // the vtable's offset in the complete object
};

struct CensusRoute {
  std::uint32_t firstWatched = 0;  // nv + ni
  const WatchedSlotTarget* watched = nullptr;  // per watched slot, from firstWatched on
  std::uint32_t watchedCount = 0;
  WatchCallback watch = nullptr;
  CallerTable* callers = nullptr;
};

void RouteCensusCall(const CensusRoute& route, std::uint32_t slot, std::uint64_t caller, std::uint32_t phaseWord,
                     std::uint64_t firstArgument) noexcept;

}  // namespace tamrisk
