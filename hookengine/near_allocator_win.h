#pragma once
// Executable memory for relays and trampolines, placed within 32-bit reach of
// the hooked function so the patch is a single 5-byte relative jump.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tamrisk::hookengine {

inline constexpr size_t kHookSlotSize = 128;  // relay (16 bytes) + trampoline (112)

class NearAllocator {
 public:
  // A slot whose every byte is within rel32 reach of `target`, filled with int3
  // and execute-read; nullptr when no free address range is near enough.
  uint8_t* AllocateSlot(uint64_t target);
  // Gives back the slot most recently allocated (a hook that could not be built).
  void ReleaseLastSlot(uint8_t* slot);

 private:
  struct Block {
    uint8_t* base;
    size_t used;
  };
  static uint8_t* AllocateBlockNear(uint64_t target);
  std::vector<Block> blocks_;
};

// Copies bytes into code memory, whatever its protection, keeping it
// executable throughout (other threads may be running in the same page), and
// flushes the instruction cache.
bool WriteCode(void* destination, const void* bytes, size_t count);

}  // namespace tamrisk::hookengine
