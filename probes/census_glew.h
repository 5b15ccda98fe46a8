#pragma once
// GLEW's function-pointer variables: the host imports each variable's address,
// and GLEW fills the variables when the game calls glewInit. Each variable
// that holds a function is pointed at its slot's thunk, which forwards to that
// function; a variable that already points into the census's code is left as
// it is, so patching again after another glewInit is harmless.
#include <cstdint>
#include <span>
#include <vector>

#include "probes/census_code.h"
#include "probes/census_slot.h"

namespace tamrisk {

struct GlewVariable {
  std::uint64_t address = 0;  // the variable (a function pointer, writable)
  std::uint32_t slot = 0;     // its census slot
};

// Reads a variable; false when it cannot be read (the variable is then skipped).
using GlewVariableReader = bool (*)(std::uint64_t address, std::uint64_t& value);

struct GlewPatchTarget {
  GlewVariableReader read = nullptr;
  const CensusLayout* layout = nullptr;
  std::uint64_t code = 0;            // where the code part runs
  std::uint64_t* targets = nullptr;  // the block's targets
  std::vector<CensusSlot>* slots = nullptr;
};

// The caller holds the census's GLEW lock exclusively. Returns how many
// variables it patched.
std::uint32_t PatchGlewVariables(std::span<const GlewVariable> variables, const GlewPatchTarget& target);

}  // namespace tamrisk
