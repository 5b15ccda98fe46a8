/*
 * Keeps the start times of ticks and reports the median and 99th percentile of how far the gaps
 * between them stray from a nominal length.
 */
#include "standin/engine/tick_intervals.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace standin {
namespace {

// Main thread only; reserved up front so recording never allocates in a tick.
std::vector<std::int64_t>& Starts() {
  static std::vector<std::int64_t> starts = [] {
    std::vector<std::int64_t> v;
    v.reserve(1 << 20);
    return v;
  }();
  return starts;
}

}  // namespace

void RecordTickStart(std::int64_t micros) {
  auto& starts = Starts();
  // Once the reserved room is full, later starts are dropped instead of growing the vector.
  if (starts.size() < starts.capacity()) starts.push_back(micros);
}

TickIntervalDeviation MeasureTickIntervals(double nominalMicros) {
  const auto& starts = Starts();
  if (starts.size() < 2) return {};
  std::vector<double> deviations;
  deviations.reserve(starts.size() - 1);
  for (size_t i = 1; i < starts.size(); ++i)
    deviations.push_back(std::fabs(static_cast<double>(starts[i] - starts[i - 1]) - nominalMicros));
  std::sort(deviations.begin(), deviations.end());
  // The index rounds down: with 11 deviations, 0.99 * 10 = 9.9 picks index 9, not the largest.
  const auto at = [&](double q) { return deviations[static_cast<size_t>(q * (deviations.size() - 1))]; };
  return {at(0.50), at(0.99)};
}

}  // namespace standin
