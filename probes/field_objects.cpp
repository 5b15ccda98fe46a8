/*
 * Sizes, fills and queries the table of object addresses. Register hashes an address to a start
 * entry and probes linearly until it finds the object or claims an empty cell; TakesPart later
 * decides by stamp and vtable whether that entry still counts.
 */
#include "probes/field_objects.h"

namespace tamrisk {

// A request of 20000 gives 32768; zero or a negative one stays at 1024.
uint32_t ObjectCapacityFor(int64_t objectsPerClass) {
  uint32_t capacity = kMinObjectCapacity;
  while (capacity < kMaxObjectCapacity && capacity < objectsPerClass) capacity *= 2;
  return capacity;
}

uint32_t ObjectHashEntry(uint64_t object, uint32_t capacity) {
  uint64_t h = object;
  // Folds the high bits into the low ones the mask keeps, since aligned addresses have zeros at
  // the bottom.
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return static_cast<uint32_t>(h & (capacity - 1));
}

bool ObjectTable::Allocate(const TableAllocator& allocator, uint32_t capacity) {
  // Stays zero until both tables exist, so Register returns kNoEntry after a failed allocation
  // instead of indexing a null table.
  capacity_ = 0;
  if (!objects_.Allocate(allocator, capacity) || !stamps_.Allocate(allocator, capacity)) return false;
  capacity_ = capacity;
  return true;
}

uint32_t ObjectTable::Register(uint64_t object, uint32_t serial) {
  if (object == 0 || capacity_ == 0) return kNoEntry;
  const uint32_t mask = capacity_ - 1;
  uint32_t entry = ObjectHashEntry(object, capacity_);
  for (int probe = 0; probe < kObjectProbes; ++probe, entry = (entry + 1) & mask) {
    std::atomic_ref<uint64_t> cell(objects_[entry]);
    uint64_t held = cell.load(std::memory_order_acquire);
    if (held == 0) {
      // If another thread wins the cell, held receives its value: the same object is accepted
      // below, a different one moves the probe on.
      if (cell.compare_exchange_strong(held, object, std::memory_order_acq_rel)) {
        used_.fetch_add(1, std::memory_order_relaxed);
        held = object;
      }
    }
    if (held != object) continue;
    // Most calls come in a frame the object was already seen in: no store then.
    std::atomic_ref<uint32_t> stamp(stamps_[entry]);
    if (stamp.load(std::memory_order_relaxed) != serial) stamp.store(serial, std::memory_order_relaxed);
    return entry;
  }
  overflow_.fetch_add(1, std::memory_order_relaxed);
  return kNoEntry;
}

bool ObjectTable::TakesPart(uint32_t entry, uint32_t serial, uint64_t vtable, const HostMemory& memory) const {
  const uint64_t object = Object(entry);
  if (object == 0) return false;
  const uint32_t stamp = Stamp(entry);
  // Tested before the guarded read, so stale entries cost no access to host memory.
  if (stamp != serial && stamp != serial - 1) return false;
  uint64_t first = 0;
  return memory.ReadValue(object, first) && first == vtable;
}

}  // namespace tamrisk
