#pragma once
// Fixed-size single-producer, single-consumer ring. The producer copies a record
// into its slot before publishing the head; the consumer copies records out
// before releasing the tail, so the two never touch the same slot.
//
// Slots are raw bytes, zero at start, whatever the record's default values: a
// ring of static duration then lives in .bss instead of being stored in the
// image (the frame ring alone is megabytes).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace tamrisk {

template <typename T, size_t Capacity>
class SpscRing {
  static_assert((Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");
  static_assert(std::is_trivially_copyable_v<T>, "records are copied bytewise");

 public:
  static constexpr size_t kCapacity = Capacity;

  // Producer only. False when the ring is full (the record is not stored).
  bool TryPush(const T& record) {
    const uint64_t head = head_.load(std::memory_order_relaxed);
    if (head - tail_.load(std::memory_order_acquire) >= Capacity) return false;
    std::memcpy(Slot(head), &record, sizeof(T));
    head_.store(head + 1, std::memory_order_release);
    return true;
  }

  // Consumer only. Copies up to `capacity` records, oldest first; returns how many.
  size_t Pop(T* out, size_t capacity) {
    const uint64_t tail = tail_.load(std::memory_order_relaxed);
    const uint64_t available = head_.load(std::memory_order_acquire) - tail;
    const size_t count = available < capacity ? static_cast<size_t>(available) : capacity;
    for (size_t i = 0; i < count; ++i) std::memcpy(&out[i], Slot(tail + i), sizeof(T));
    tail_.store(tail + count, std::memory_order_release);
    return count;
  }

  uint64_t Head() const { return head_.load(std::memory_order_acquire); }
  uint64_t Tail() const { return tail_.load(std::memory_order_acquire); }

 private:
  unsigned char* Slot(uint64_t counter) { return &bytes_[(counter & (Capacity - 1)) * sizeof(T)]; }

  alignas(64) std::atomic<uint64_t> head_{0};
  alignas(64) std::atomic<uint64_t> tail_{0};
  alignas(64) unsigned char bytes_[Capacity * sizeof(T)]{};
};

}  // namespace tamrisk
