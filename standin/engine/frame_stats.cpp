/*
 * Collects stage durations and frame ends during the run and reduces them to a mean and a median
 * when asked. Durations stay in counter ticks until MeanMicros converts them, while frame ends
 * arrive in microseconds already.
 */
#include "standin/engine/frame_stats.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace standin {
namespace {

std::int64_t CounterFrequency() {
  static const std::int64_t frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
  }();
  return frequency;
}

// Main thread only; reserved up front so recording never allocates in a frame.
std::vector<std::int64_t>& FrameEnds() {
  static std::vector<std::int64_t> ends = [] {
    std::vector<std::int64_t> v;
    v.reserve(1 << 20);
    return v;
  }();
  return ends;
}

}  // namespace

double DurationTotal::MeanMicros() const {
  const std::uint64_t count = count_.load(std::memory_order_relaxed);
  if (count == 0) return 0;
  // For example, 30000 ticks at 10 MHz over 3 durations make 1000 µs.
  return static_cast<double>(ticks_.load(std::memory_order_relaxed)) * 1e6 / static_cast<double>(CounterFrequency()) /
         static_cast<double>(count);
}

std::int64_t CounterNow() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

StageTimes& CurrentStageTimes() {
  static StageTimes times;
  return times;
}

void RecordFrameEnd(std::int64_t micros) {
  auto& ends = FrameEnds();
  // Once the reserved room is full, later ends are dropped, since growing would allocate and copy
  // within a frame.
  if (ends.size() < ends.capacity()) ends.push_back(micros);
}

double MedianFrameIntervalMicros() {
  const auto& ends = FrameEnds();
  if (ends.size() < 2) return 0;
  std::vector<std::int64_t> intervals;
  intervals.reserve(ends.size() - 1);
  for (size_t i = 1; i < ends.size(); ++i) intervals.push_back(ends[i] - ends[i - 1]);
  // An even count gives the upper middle: ends 0, 10 and 30 have intervals 10 and 20, and the
  // result is 20.
  const auto middle = intervals.begin() + static_cast<std::ptrdiff_t>(intervals.size() / 2);
  std::nth_element(intervals.begin(), middle, intervals.end());
  return static_cast<double>(*middle);
}

}  // namespace standin
