#include "probes/census_route.h"

namespace tamrisk {

void RouteCensusCall(const CensusRoute& route, std::uint32_t slot, std::uint64_t caller, std::uint32_t phaseWord,
                     std::uint64_t firstArgument) noexcept {
  if (slot >= route.firstWatched) {
    const std::uint32_t j = slot - route.firstWatched;
    if (route.watch == nullptr || j >= route.watchedCount) return;
    const WatchedSlotTarget& target = route.watched[j];
    // The first argument is the sub-object's this; at or below the offset it is
    // no object at all (a static call or a null pointer).
    const auto offset = static_cast<std::uint64_t>(static_cast<std::int64_t>(target.offset));
    if (firstArgument > offset) route.watch(target.position, firstArgument - offset, phaseWord);
    return;
  }
  if (route.callers != nullptr) route.callers->Record(slot, phaseWord, caller);
}

}  // namespace tamrisk
