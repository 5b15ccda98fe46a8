#pragma once
// A count with one writer (the main thread) that the reporter reads while it
// changes: plain load and store, no locked instruction.
#include <atomic>
#include <cstdint>

namespace tamrisk {

class FieldCounter {
 public:
  void Add(uint64_t n = 1) { value_.store(value_.load(std::memory_order_relaxed) + n, std::memory_order_relaxed); }
  uint64_t Get() const { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<uint64_t> value_{0};
};

}  // namespace tamrisk
