/*
 * Points GLEW's variables at their thunks after storing each original function as the thunk's
 * target.
 */
#include "probes/census_glew.h"

namespace tamrisk {

std::uint32_t PatchGlewVariables(std::span<const GlewVariable> variables, const GlewPatchTarget& target) {
  const std::uint64_t codeEnd = target.code + target.layout->codeSize;
  std::uint32_t patched = 0;
  for (const GlewVariable& variable : variables) {
    std::uint64_t function = 0;
    if (!target.read(variable.address, function)) continue;
    // A null variable can still be patched by a later pass. One already holding a thunk must be
    // skipped, or the thunk would become its own target and jump to itself forever.
    if (function == 0 || (function >= target.code && function < codeEnd)) continue;
    (*target.slots)[variable.slot].target = function;
    // The thunk must find its target before any call can reach it.
    __atomic_store_n(&target.targets[variable.slot], function, __ATOMIC_RELEASE);
    __atomic_store_n(reinterpret_cast<std::uint64_t*>(variable.address), target.code + target.layout->ThunkOffset(variable.slot), __ATOMIC_RELEASE);
    ++patched;
  }
  return patched;
}

}  // namespace tamrisk
