/*
 * Resolves an address through registered thunks to the function a call would finally reach.
 * Registration appends under a mutex and publishes by raising a count, while lookups take no lock
 * and scan only the entries below the count they loaded.
 */
#include "host/generated_thunks.h"

namespace tamrisk {

bool GeneratedThunkRegistry::Register(const GeneratedThunkBlock& block) {
  if (block.count == 0 || block.thunkStride == 0 || block.firstThunk == 0 || block.firstTarget == 0) return false;
  const std::lock_guard<std::mutex> lock(registering_);
  // Relaxed is enough because the count changes only under the mutex held here.
  const std::uint32_t count = published_.load(std::memory_order_relaxed);
  if (count == kCapacity) return false;
  blocks_[count] = block;
  // Readers acquire the count, so they never see an entry before it is whole.
  published_.store(count + 1, std::memory_order_release);
  return true;
}

const std::uint64_t* GeneratedThunkRegistry::TargetWordOf(std::uint64_t address) const {
  const std::uint32_t count = published_.load(std::memory_order_acquire);
  for (std::uint32_t i = 0; i < count; ++i) {
    const GeneratedThunkBlock& block = blocks_[i];
    if (address < block.firstThunk) continue;
    const std::uint64_t offset = address - block.firstThunk;
    // Only a thunk's entry matches: with a stride of 64 and three thunks, offset 128 is thunk 2,
    // while 130 and 192 are skipped.
    if (offset % block.thunkStride != 0 || offset / block.thunkStride >= block.count) continue;
    const std::uint64_t index = offset / block.thunkStride;
    return reinterpret_cast<const std::uint64_t*>(block.firstTarget + block.targetStride * index);
  }
  return nullptr;
}

std::uint64_t GeneratedThunkRegistry::FinalTarget(std::uint64_t address) const {
  for (int hop = 0; hop < kMaxHops; ++hop) {
    const std::uint64_t* word = TargetWordOf(address);
    if (word == nullptr) return address;
    // Paired with the release store of whoever sets the target.
    address = __atomic_load_n(word, __ATOMIC_ACQUIRE);
    if (address == 0) return 0;
  }
  // After kMaxHops hops the address may still be a thunk, as in a cycle, and then the result is 0.
  return TargetWordOf(address) == nullptr ? address : 0;
}

GeneratedThunkRegistry& GeneratedThunks() {
  static GeneratedThunkRegistry registry;
  return registry;
}

}  // namespace tamrisk
