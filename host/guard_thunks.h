#pragma once
// Blocks of generated guard thunks: each thunk calls the block's observer
// (only on the owner thread, only while enabled) and then jumps to its
// original target with every argument register unchanged. Blocks are never
// freed, and each is registered as generated thunks when it is made.
#include <cstdint>
#include <string>

#include "host/generated_thunks.h"

namespace tamrisk {

struct GuardThunkBlock {
  std::uint8_t* base = nullptr;     // header page: enabled byte, owner thread id, observer
  std::uint64_t* table = nullptr;   // original target of each thunk
  std::uint8_t* code = nullptr;     // common stub, then one 64-byte cell per thunk
  std::uint64_t codeSize = 0;
  std::uint32_t count = 0;
};

// Called on the owner thread before the original runs.
using GuardObserver = void (*)(std::uint32_t index, void* returnAddress, void* firstArgument);

#if defined(_WIN32)
// Also registers the block in GeneratedThunks().
bool CreateGuardThunks(GuardThunkBlock& block, std::uint32_t count, GuardObserver observer, std::wstring& reason);
#endif

// Sets thunk index's original target and returns the thunk's address, to be
// written into a slot or used as a detour; null when index is out of range.
void* SetGuardTarget(GuardThunkBlock& block, std::uint32_t index, const void* target);

// The thunk cells and the target table, as the registry of generated thunks knows them.
GeneratedThunkBlock GeneratedThunksOf(const GuardThunkBlock& block);

// Plain stores that the thunks read without synchronisation.
inline void SetGuardOwner(GuardThunkBlock& block, std::uint32_t threadId) {
  __atomic_store_n(reinterpret_cast<std::uint32_t*>(block.base + 4), threadId, __ATOMIC_RELEASE);
}
inline void SetGuardEnabled(GuardThunkBlock& block, bool enabled) {
  __atomic_store_n(block.base, static_cast<std::uint8_t>(enabled ? 1 : 0), __ATOMIC_RELEASE);
}
inline bool GuardEnabled(const GuardThunkBlock& block) { return __atomic_load_n(block.base, __ATOMIC_ACQUIRE) != 0; }

}  // namespace tamrisk
