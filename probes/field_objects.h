#pragma once
// The objects of one watched class, registered from virtual calls during
// rendering on any thread: an open-addressing table of addresses claimed by
// compare-and-swap, each with the frame serial it was last seen in. Entries
// are never emptied; a freed object simply stops taking part.
#include <atomic>
#include <cstdint>

#include "probes/field_memory.h"

namespace tamrisk {

constexpr uint32_t kMinObjectCapacity = 1024;
constexpr uint32_t kMaxObjectCapacity = 0x100000;
constexpr int kObjectProbes = 64;

// 1024, or the next power of two at or above the request, at most 1048576.
uint32_t ObjectCapacityFor(int64_t objectsPerClass);

// The start entry of an object's probe sequence in a table of `capacity` (a power of two).
uint32_t ObjectHashEntry(uint64_t object, uint32_t capacity);

class ObjectTable {
 public:
  static constexpr uint32_t kNoEntry = UINT32_MAX;

  // False when the tables cannot be allocated.
  bool Allocate(const TableAllocator& allocator, uint32_t capacity);

  // Finds or claims the object's entry and stamps it with the serial; any
  // thread, lock-free. kNoEntry (and one more overflow) when the 64 probed
  // entries hold other objects.
  uint32_t Register(uint64_t object, uint32_t serial);

  // Seen in this frame or the previous one, and still of the class: its first
  // 8 bytes read (guarded) as the class's primary vtable. Objects of derived
  // classes are registered but never take part.
  bool TakesPart(uint32_t entry, uint32_t serial, uint64_t vtable, const HostMemory& memory) const;

  uint32_t Capacity() const { return capacity_; }
  uint64_t Object(uint32_t entry) const {
    return std::atomic_ref<uint64_t>(const_cast<uint64_t&>(objects_[entry])).load(std::memory_order_acquire);
  }
  uint32_t Stamp(uint32_t entry) const {
    return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(stamps_[entry])).load(std::memory_order_relaxed);
  }
  uint32_t Used() const { return used_.load(std::memory_order_relaxed); }
  uint64_t Overflow() const { return overflow_.load(std::memory_order_relaxed); }

 private:
  ZeroedTable<uint64_t> objects_;
  ZeroedTable<uint32_t> stamps_;
  uint32_t capacity_ = 0;
  std::atomic<uint32_t> used_{0};
  std::atomic<uint64_t> overflow_{0};
};

}  // namespace tamrisk
