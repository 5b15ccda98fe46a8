#pragma once
// Counts the heap allocations made through operator new while one is alive
// (allocation_count.cpp replaces the global operator new of the test program).
#include <atomic>
#include <cstdint>

namespace tamrisk {

class AllocationCount {
 public:
  AllocationCount();
  ~AllocationCount();
  AllocationCount(const AllocationCount&) = delete;
  AllocationCount& operator=(const AllocationCount&) = delete;
  uint64_t Allocations() const;

 private:
  uint64_t start_;
};

}  // namespace tamrisk
