#pragma once
// How long the frame's stages take, for the summary line: the mean time of a
// tick, of a RenderAll body and of a present (on whichever thread they run),
// and the median interval between frame ends on the main thread.
#include <atomic>
#include <cstdint>

namespace standin {

// A running total of durations, added to from any thread.
class DurationTotal {
 public:
  void Add(std::int64_t counterTicks) {
    ticks_.fetch_add(counterTicks, std::memory_order_relaxed);
    count_.fetch_add(1, std::memory_order_relaxed);
  }
  double MeanMicros() const;  // 0 with nothing added

 private:
  std::atomic<std::int64_t> ticks_{0};
  std::atomic<std::uint64_t> count_{0};
};

// The performance counter, in its own ticks.
std::int64_t CounterNow();

// Adds the time from its construction to its end to a total.
class TimedScope {
 public:
  explicit TimedScope(DurationTotal& total) : total_(total), start_(CounterNow()) {}
  ~TimedScope() { total_.Add(CounterNow() - start_); }
  TimedScope(const TimedScope&) = delete;
  TimedScope& operator=(const TimedScope&) = delete;

 private:
  DurationTotal& total_;
  std::int64_t start_;
};

struct StageTimes {
  DurationTotal tick;       // a whole GameLoop
  DurationTotal renderAll;  // RenderAll's body
  DurationTotal present;    // graphics slot 61
};

StageTimes& CurrentStageTimes();

// Main thread: the end of a drawn frame (timer clock, µs).
void RecordFrameEnd(std::int64_t micros);

// Median of the intervals between recorded frame ends (0 with fewer than two).
double MedianFrameIntervalMicros();

}  // namespace standin
