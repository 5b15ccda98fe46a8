#pragma once
// Host memory for the field watch's tests: blocks at chosen addresses; a read
// or write that leaves every block fails, as a guarded copy over a freed page
// does, and a write into a read-only block fails too.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "probes/field_memory.h"

namespace tamrisk::testing {

class FixtureMemory : public HostMemory {
 public:
  void Map(uint64_t base, size_t size, bool writable = true) {
    blocks_[base] = Block{std::vector<uint8_t>(size), writable};
  }
  void Unmap(uint64_t base) { blocks_.erase(base); }
  void SetWritable(uint64_t base, bool writable) { blocks_.at(base).writable = writable; }

  bool Read(uint64_t address, void* destination, size_t byteCount) const override {
    const uint8_t* bytes = Bytes(address, byteCount, false);
    if (bytes == nullptr) return false;
    std::memcpy(destination, bytes, byteCount);
    return true;
  }
  bool Write(uint64_t address, const void* source, size_t byteCount) const override {
    uint8_t* bytes = Bytes(address, byteCount, true);
    if (bytes == nullptr) return false;
    std::memcpy(bytes, source, byteCount);
    ++writes;
    return true;
  }

  // The test's own access: ignores write protection, aborts outside the blocks.
  template <typename T>
  void Put(uint64_t address, T value) {
    uint8_t* bytes = Bytes(address, sizeof value, false);
    if (bytes == nullptr) std::abort();
    std::memcpy(bytes, &value, sizeof value);
  }
  template <typename T>
  T Get(uint64_t address) const {
    T value{};
    if (!Read(address, &value, sizeof value)) std::abort();
    return value;
  }

  mutable uint64_t writes = 0;

 private:
  struct Block {
    std::vector<uint8_t> bytes;
    bool writable = true;
  };

  uint8_t* Bytes(uint64_t address, size_t byteCount, bool forWriting) const {
    auto it = blocks_.upper_bound(address);
    if (it == blocks_.begin()) return nullptr;
    --it;
    Block& block = const_cast<Block&>(it->second);
    const uint64_t at = address - it->first;
    if (at > block.bytes.size() || byteCount > block.bytes.size() - at) return nullptr;
    if (forWriting && !block.writable) return nullptr;
    return block.bytes.data() + at;
  }

  std::map<uint64_t, Block> blocks_;
};

}  // namespace tamrisk::testing
