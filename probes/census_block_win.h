#pragma once
// The census's one thunk block in memory: allocated read-write, its code
// generated, switched to execute-read and flushed, and its thunks registered
// as generated thunks before any of them is written into a slot. Never freed.
#include <cstdint>
#include <string>

#include "probes/census_code.h"

namespace tamrisk {

// Called from the stub on the calling thread: (slot, the intercepted call's
// return address, phase word, the call's first argument).
using CensusCallback = void (*)(std::uint32_t slot, std::uint64_t caller, std::uint32_t phaseWord,
                                std::uint64_t firstArgument);

struct CensusBlock {
  std::uint8_t* base = nullptr;
  CensusLayout layout;
  CensusAddresses at;

  std::uint8_t* PhaseByte() const { return base + kCensusPhaseOffset; }
  std::uint32_t* MainThreadWord() const { return reinterpret_cast<std::uint32_t*>(base + kCensusMainThreadOffset); }
  std::uint32_t* MainCounters() const { return reinterpret_cast<std::uint32_t*>(at.mainCounters); }
  std::uint32_t* OtherCounters() const { return reinterpret_cast<std::uint32_t*>(at.otherCounters); }
  std::uint64_t* Targets() const { return reinterpret_cast<std::uint64_t*>(at.targets); }
  void* Thunk(std::uint32_t slot) const { return reinterpret_cast<void*>(at.code + layout.ThunkOffset(slot)); }
};

// Reasons: "thunk block too large", "VirtualAlloc failed for the thunk block,
// error N", "VirtualProtect failed for the thunk code, error N", and "no room
// to register the census thunks".
bool CreateCensusBlock(std::uint32_t vcalls, std::uint32_t imports, std::uint32_t watched, CensusCallback callback,
                       CensusBlock& block, std::wstring& reason);

// Sets the slot's target (visible to the thunk before the thunk is written
// anywhere) and returns the thunk.
void* SetCensusTarget(const CensusBlock& block, std::uint32_t slot, std::uint64_t target);

}  // namespace tamrisk
