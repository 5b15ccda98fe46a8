#pragma once
// The census of a world's bodies, taken on the updating thread right after an
// update once per report window, through Newton's read-only exports.
#include "probes/newton_api.h"
#include "probes/newton_counters.h"

namespace tamrisk::newton {

constexpr int32_t kCensusBodyLimit = 200000;

// True when the exports a census cannot do without are there: first body,
// next body and mass matrix.
bool CanTakeCensus(const NewtonReadApi& api);

// Fills the counts of `census` (not its serial or duration): the thread, body
// and constraint counts as Newton gives them (-1 for a missing export), then
// the bodies walked, at most kCensusBodyLimit of them. A body of mass above 0
// is dynamic and is also counted as frozen, sleeping or with auto-sleep off as
// far as those exports exist; any other mass is static. False, with nothing
// filled, when CanTakeCensus is not.
bool CountBodies(const NewtonReadApi& api, const NewtonWorld* world, BodyCensus& census);

}  // namespace tamrisk::newton
