/*
 * Builds a block of guard thunks in one allocation: a header page, the target table, then the
 * code. The pages are filled while writable, the code is sealed as execute-read and the block is
 * registered; only then is the caller's block assigned. A failure after the allocation frees it,
 * so no half-made block is left behind.
 */
#include <windows.h>

#include <cstring>

#include "core/wide_text.h"
#include "host/generated_code_win.h"
#include "host/guard_code.h"
#include "host/guard_thunks.h"

namespace tamrisk {
namespace {

constexpr std::uint64_t kPage = 4096;
// Keeps every rel32 inside one allocation well within reach.
constexpr std::uint32_t kMaxGuardThunks = 1u << 20;

// Relies on kPage being a power of two: 4097 becomes 8192 and 4096 stays 4096.
std::uint64_t RoundUpToPage(std::uint64_t bytes) { return (bytes + kPage - 1) & ~(kPage - 1); }

std::wstring ErrorReason(const char* what, DWORD error) {
  return WidenAscii(FormatNarrow("%s failed for the guard thunks, error %lu", what, static_cast<unsigned long>(error)));
}

}  // namespace

bool CreateGuardThunks(GuardThunkBlock& block, std::uint32_t count, GuardObserver observer, std::wstring& reason) {
  if (count == 0 || count > kMaxGuardThunks || observer == nullptr) {
    reason = L"invalid guard thunk request";
    return false;
  }
  const std::uint64_t tableSize = RoundUpToPage(8ull * count);
  // The two extra cells make room for the 128-byte stub: 100 thunks need 102 * 64 = 6528 bytes,
  // rounded up to 8192.
  const std::uint64_t codeSize = RoundUpToPage((count + 2ull) * kGuardThunkCell);
  auto* base = static_cast<std::uint8_t*>(
      VirtualAlloc(nullptr, kPage + tableSize + codeSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (base == nullptr) {
    reason = ErrorReason("VirtualAlloc", GetLastError());
    return false;
  }

  // Fresh pages are zero: enabled = 0 and owner = 0 already.
  const auto observerAddress = reinterpret_cast<std::uint64_t>(observer);
  std::memcpy(base + kGuardObserverOffset, &observerAddress, 8);
  auto* table = reinterpret_cast<std::uint64_t*>(base + kPage);
  std::uint8_t* code = base + kPage + tableSize;
  // 0xCC is int3, so a stray jump into the padding between cells traps.
  std::memset(code, 0xCC, codeSize);

  const auto header = reinterpret_cast<std::uint64_t>(base);
  const auto tableAddress = reinterpret_cast<std::uint64_t>(table);
  const auto stub = reinterpret_cast<std::uint64_t>(code);
  bool encoded = EncodeGuardStub(code, stub, header, tableAddress);
  for (std::uint32_t i = 0; i < count && encoded; ++i) {
    std::uint8_t* cell = code + kGuardStubCell + kGuardThunkCell * i;
    encoded = EncodeGuardThunk(cell, reinterpret_cast<std::uint64_t>(cell), i, header, tableAddress, stub);
  }
  if (!encoded) {
    VirtualFree(base, 0, MEM_RELEASE);
    reason = L"cannot encode the guard thunks";
    return false;
  }

  // The code begins on a page boundary, so sealing it leaves the header and the table writable for
  // later changes of target, owner and enabled state.
  if (const DWORD error = SealGeneratedCode(code, codeSize)) {
    VirtualFree(base, 0, MEM_RELEASE);
    reason = ErrorReason("VirtualProtect", error);
    return false;
  }

  // Registration comes last because entries are never removed: no later step may fail and free a
  // registered block.
  const GuardThunkBlock made{base, table, code, codeSize, count};
  // Slots that get these thunks must still read as the functions behind them.
  if (!GeneratedThunks().Register(GeneratedThunksOf(made))) {
    VirtualFree(base, 0, MEM_RELEASE);
    reason = L"no room to register the guard thunks";
    return false;
  }
  block = made;
  return true;
}

}  // namespace tamrisk
