/*
 * Turns one timed frame's flat list of begins and ends into time per zone by keeping a stack of
 * open zones. Each matched end yields a duration, which is charged to the zone around it as child
 * time and booked in the totals by Account. The frame is counted once its list is done, even if
 * some events found no partner.
 */
#include "probes/gpu_zone_collect.h"

namespace tamrisk {
namespace {

struct OpenZone {
  int32_t zone;
  uint64_t begin;
  uint64_t childNs;
};

// Ids other than the whole frame's and those from 0 to 8191 are dropped, which keeps the array
// indexes in range.
void Account(int32_t zone, uint64_t inclusive, uint64_t exclusive, GpuZoneTotals& totals) {
  if (zone == kWholeFrameZone) {
    AddSingleWriter(totals.wholeFrames, 1);
    AddSingleWriter(totals.wholeFrameNs, inclusive);
  } else if (zone >= 0 && static_cast<uint32_t>(zone) < kGpuZoneIds) {
    AddSingleWriter(totals.calls[zone], 1);
    AddSingleWriter(totals.inclusiveNs[zone], inclusive);
    AddSingleWriter(totals.exclusiveNs[zone], exclusive);
  }
}

}  // namespace

void CollectGpuZoneEvents(const GpuZoneEvent* events, const uint64_t* timesNs, size_t count, GpuZoneTotals& totals) {
  OpenZone stack[kGpuZoneStack];
  uint32_t depth = 0;
  uint64_t tooDeep = 0;  // begins left out for depth whose ends are still to come
  for (size_t i = 0; i < count; ++i) {
    const GpuZoneEvent& event = events[i];
    const uint64_t time = timesNs[i];
    if (event.begin != 0) {
      if (depth < kGpuZoneStack)
        stack[depth++] = {event.zone, time, 0};
      else
        ++tooDeep;
      continue;
    }
    // Zones nest, so while begins are left out the next end belongs to the latest of them.
    if (tooDeep > 0) {
      --tooDeep;
      continue;
    }
    // Searches from the innermost zone outwards; zones opened inside the match that never ended
    // are discarded unbooked.
    uint32_t match = depth;
    while (match > 0 && stack[match - 1].zone != event.zone) --match;
    if (match == 0) {
      depth = 0;
      continue;
    }
    const OpenZone closed = stack[match - 1];
    depth = match - 1;
    // Timestamps that run backwards give 0 instead of wrapping round.
    const uint64_t inclusive = time > closed.begin ? time - closed.begin : 0;
    const uint64_t exclusive = inclusive > closed.childNs ? inclusive - closed.childNs : 0;
    // A zone from 0 to 100 ns around a child from 20 to 50 ns gets 100 inclusive and 70 exclusive.
    if (depth > 0) stack[depth - 1].childNs += inclusive;
    Account(closed.zone, inclusive, exclusive, totals);
  }
  AddSingleWriter(totals.framesCollected, 1);
}

}  // namespace tamrisk
