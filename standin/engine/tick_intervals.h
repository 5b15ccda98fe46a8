#pragma once
// When each tick started, for the pacing benchmark: how far the intervals between
// tick starts stray from the nominal tick period.
#include <cstdint>

namespace standin {

void RecordTickStart(std::int64_t micros);

struct TickIntervalDeviation {
  double p50Micros = 0;
  double p99Micros = 0;
};

// Percentiles of |interval - nominal| over the recorded ticks (zeros with fewer than two).
TickIntervalDeviation MeasureTickIntervals(double nominalMicros);

}  // namespace standin
