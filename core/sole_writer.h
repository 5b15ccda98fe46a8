#pragma once
// A counter that one thread writes and others (the reporter) read: a plain
// load and store keep the writer's path free of locked instructions.
#include <atomic>
#include <cstdint>

namespace tamrisk {

inline void AddAsSoleWriter(std::atomic<uint64_t>& counter, uint64_t value) {
  counter.store(counter.load(std::memory_order_relaxed) + value, std::memory_order_relaxed);
}

}  // namespace tamrisk
