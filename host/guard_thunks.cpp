/*
 * Sets the targets of guard thunks and describes a block's layout to the thunk registry.
 */
#include "host/guard_code.h"
#include "host/guard_thunks.h"

namespace tamrisk {

void* SetGuardTarget(GuardThunkBlock& block, std::uint32_t index, const void* target) {
  if (block.code == nullptr || index >= block.count) return nullptr;
  // The thunk jumps through this word, so it is stored before the thunk's address is handed out.
  __atomic_store_n(&block.table[index], reinterpret_cast<std::uint64_t>(target), __ATOMIC_RELEASE);
  return block.code + kGuardStubCell + kGuardThunkCell * index;
}

GeneratedThunkBlock GeneratedThunksOf(const GuardThunkBlock& block) {
  // The stub's cell comes first, so thunk 2 starts at 128 + 64 * 2 = 256.
  return {.firstThunk = reinterpret_cast<std::uint64_t>(block.code) + kGuardStubCell,
          .thunkStride = kGuardThunkCell,
          .count = block.count,
          .firstTarget = reinterpret_cast<std::uint64_t>(block.table),
          .targetStride = 8};
}

}  // namespace tamrisk
