#pragma once
// Machine code of the guard thunks: a per-index thunk that forwards straight
// to the original unless its block is enabled and the call is on the owner
// thread, and the common stub that calls the observer with every argument
// register preserved. Encoding only; the block's memory is guard_thunks_win.
#include <cstdint>

namespace tamrisk {

constexpr std::uint64_t kGuardStubCell = 128;
constexpr std::uint64_t kGuardThunkCell = 64;
constexpr std::uint64_t kGuardStubLength = 103;
constexpr std::uint64_t kGuardThunkLength = 46;

// Header page fields read by the code.
constexpr std::uint64_t kGuardEnabledOffset = 0;
constexpr std::uint64_t kGuardOwnerOffset = 4;
constexpr std::uint64_t kGuardObserverOffset = 8;

// Writes the stub into cell (which will run at cellAddress). False when a
// displacement does not fit 32 bits.
bool EncodeGuardStub(std::uint8_t* cell, std::uint64_t cellAddress, std::uint64_t header, std::uint64_t table);

// Writes thunk index into cell (which will run at cellAddress).
bool EncodeGuardThunk(std::uint8_t* cell, std::uint64_t cellAddress, std::uint32_t index, std::uint64_t header,
                      std::uint64_t table, std::uint64_t stub);

}  // namespace tamrisk
