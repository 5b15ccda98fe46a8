/*
 * Compares the engine loop's code in memory with the expected sequences and stops at the first
 * mismatch, giving its reason.
 */
#include <cstring>

#include "pacing/engine_loop_sites.h"

namespace tamrisk {

bool CheckEngineLoop(uintptr_t hostBase, std::wstring& reason, bool* wantUpdateChained) {
  const auto* wantUpdate = reinterpret_cast<const uint8_t*>(hostBase + kWantUpdateSite.rva);
  const int wantUpdateCheck = CheckPatched(wantUpdate, kWantUpdateSite.pattern, kWantUpdateSite.resumeOffset);
  if (wantUpdateCheck == kCodeMismatch) {
    reason = L"logic timer WantUpdate signature mismatch at RVA 0x555600";
    return false;
  }
  const auto* passStart = reinterpret_cast<const uint8_t*>(hostBase + kEnginePassStartSite.rva);
  if (!MatchCode(passStart, kEnginePassStartSite.pattern)) {
    reason = L"cEngine::Run pass start does not match at RVA 0x39CCEF";
    return false;
  }
  int32_t displacement = 0;
  std::memcpy(&displacement, passStart + kPassStartCallOperand, sizeof displacement);
  // The pattern holds -1 for these operand bytes, so the target needs its own test: the call ends
  // at 0x39CD04, and adding 0x1B88FC gives 0x555600.
  if (displacement != kPassStartCallDisplacement) {
    reason = L"cEngine::Run's first WantUpdate call does not go to RVA 0x555600";
    return false;
  }
  // Written only on success; callers may pass null.
  if (wantUpdateChained) *wantUpdateChained = wantUpdateCheck == kCodeChainable;
  return true;
}

}  // namespace tamrisk
