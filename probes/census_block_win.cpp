#include <windows.h>

#include <cstring>

#include "core/wide_text.h"
#include "host/generated_code_win.h"
#include "host/generated_thunks.h"
#include "probes/census_block_win.h"

namespace tamrisk {
namespace {

std::wstring ErrorReason(const char* what, DWORD error) {
  return WidenAscii(FormatNarrow("%s, error %lu", what, static_cast<unsigned long>(error)));
}

}  // namespace

bool CreateCensusBlock(std::uint32_t vcalls, std::uint32_t imports, std::uint32_t watched, CensusCallback callback,
                       CensusBlock& block, std::wstring& reason) {
  CensusLayout layout;
  if (!PlanCensusLayout(vcalls, imports, watched, layout)) {
    reason = L"thunk block too large";
    return false;
  }
  auto* base = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, layout.total, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (base == nullptr) {
    reason = ErrorReason("VirtualAlloc failed for the thunk block", GetLastError());
    return false;
  }
  // Fresh pages are zero: phase "outside", no main thread, no counts, no targets.
  const CensusAddresses at = CensusAddressesAt(layout, reinterpret_cast<std::uint64_t>(base));
  const auto callbackAddress = reinterpret_cast<std::uint64_t>(callback);
  std::memcpy(base + kCensusCallbackOffset, &callbackAddress, 8);
  auto* code = reinterpret_cast<std::uint8_t*>(at.code);
  // Cannot fail below the size limit: every displacement stays inside the block.
  WriteCensusCode(code, layout, at);

  if (const DWORD error = SealGeneratedCode(code, layout.codeSize)) {
    VirtualFree(base, 0, MEM_RELEASE);
    reason = ErrorReason("VirtualProtect failed for the thunk code", error);
    return false;
  }

  // Slots that get these thunks must still read as the functions behind them.
  GeneratedThunkBlock groups[2];
  const int count = CensusThunkGroups(layout, at, groups);
  for (int i = 0; i < count; ++i) {
    if (!GeneratedThunks().Register(groups[i])) {
      reason = L"no room to register the census thunks";
      // A group registered already stays valid: its memory is kept.
      if (i == 0) VirtualFree(base, 0, MEM_RELEASE);
      return false;
    }
  }
  block = CensusBlock{base, layout, at};
  return true;
}

void* SetCensusTarget(const CensusBlock& block, std::uint32_t slot, std::uint64_t target) {
  __atomic_store_n(&block.Targets()[slot], target, __ATOMIC_RELEASE);
  return block.Thunk(slot);
}

}  // namespace tamrisk
