#pragma once
// The thunk blocks this plugin generates and writes into host slots. A slot
// that holds one of our thunks points outside the image, yet a call through it
// still ends at the function the slot held before; readers of slots (the vtable
// catalogue) look through the thunk to that function. Blocks are registered
// once, when they are made, and never removed: registration appends, and
// lookups on any thread see a block whole or not at all.
#include <atomic>
#include <cstdint>
#include <mutex>

namespace tamrisk {

struct GeneratedThunkBlock {
  std::uint64_t firstThunk = 0;   // entry of thunk 0
  std::uint64_t thunkStride = 0;  // bytes from one thunk's entry to the next
  std::uint32_t count = 0;
  std::uint64_t firstTarget = 0;    // address of the 8-byte word holding thunk 0's target
  std::uint64_t targetStride = 8;   // bytes from one target word to the next
};

class GeneratedThunkRegistry {
 public:
  static constexpr std::uint32_t kCapacity = 32;
  // Thunks followed at most: one of ours may forward to another (a block written
  // over slots that already hold thunks).
  static constexpr int kMaxHops = 8;

  // False when the block is empty, malformed or the registry is full.
  bool Register(const GeneratedThunkBlock& block);

  // Where a call to address ends after passing our thunks: address itself when it
  // is not a registered thunk's entry; 0 when a thunk's target is not set yet or
  // the chain passes more than kMaxHops thunks.
  std::uint64_t FinalTarget(std::uint64_t address) const;

 private:
  // Null when address is not the entry of a registered thunk.
  const std::uint64_t* TargetWordOf(std::uint64_t address) const;

  GeneratedThunkBlock blocks_[kCapacity] = {};
  std::atomic<std::uint32_t> published_{0};
  std::mutex registering_;
};

// The process's registry, filled by the thunk generators.
GeneratedThunkRegistry& GeneratedThunks();

}  // namespace tamrisk
