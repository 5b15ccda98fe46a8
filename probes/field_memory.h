#pragma once
// How the field watch reaches host memory and where its tables live. Every
// read and write of a watched object goes through HostMemory: in the game a
// guarded copy (a freed object or a stale pointer gives false, never a fault),
// in tests an in-memory fixture. Tables can reach gigabytes, so they come from
// a TableAllocator that returns null instead of throwing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace tamrisk {

class HostMemory {
 public:
  virtual ~HostMemory() = default;
  // False when any byte cannot be read or written; the destination may be partly filled.
  virtual bool Read(uint64_t address, void* destination, size_t byteCount) const = 0;
  virtual bool Write(uint64_t address, const void* source, size_t byteCount) const = 0;

  template <typename T>
  bool ReadValue(uint64_t address, T& value) const {
    return Read(address, &value, sizeof value);
  }
};

// Zeroed blocks for the tables; null when there is no room.
struct TableAllocator {
  void* (*allocate)(size_t bytes) = nullptr;
  void (*release)(void* block, size_t bytes) = nullptr;
};

// calloc and free: pages the tables never touch stay uncommitted on most systems.
TableAllocator HeapTableAllocator();

// count x T, zeroed, from a TableAllocator; empty when the size overflows or
// the allocator has no room. T must be valid when all its bytes are zero.
template <typename T>
class ZeroedTable {
 public:
  ZeroedTable() = default;
  ZeroedTable(const ZeroedTable&) = delete;
  ZeroedTable& operator=(const ZeroedTable&) = delete;
  ZeroedTable(ZeroedTable&& other) noexcept { Swap(other); }
  ZeroedTable& operator=(ZeroedTable&& other) noexcept {
    ZeroedTable moved(std::move(other));
    Swap(moved);
    return *this;
  }
  ~ZeroedTable() {
    if (data_ != nullptr) allocator_.release(data_, count_ * sizeof(T));
  }

  // False (and empty) when count x sizeof(T) overflows or the block is refused; count 0 succeeds.
  bool Allocate(const TableAllocator& allocator, uint64_t count) {
    *this = ZeroedTable();
    if (count == 0) return true;
    if (count > SIZE_MAX / sizeof(T)) return false;
    void* block = allocator.allocate(static_cast<size_t>(count) * sizeof(T));
    if (block == nullptr) return false;
    data_ = static_cast<T*>(block);
    count_ = static_cast<size_t>(count);
    allocator_ = allocator;
    return true;
  }

  T* data() { return data_; }
  const T* data() const { return data_; }
  size_t size() const { return count_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }

 private:
  void Swap(ZeroedTable& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(count_, other.count_);
    std::swap(allocator_, other.allocator_);
  }

  T* data_ = nullptr;
  size_t count_ = 0;
  TableAllocator allocator_;
};

}  // namespace tamrisk
