#include <cstring>

#include "host/code_view.h"
#include "pacing/engine_loop_sites.h"

namespace tamrisk {

bool CheckEngineLoop(const CodeView& code, std::wstring& reason, bool* wantUpdateChained) {
  const int wantUpdateCheck = CheckSite(code, kWantUpdateSite);
  if (wantUpdateCheck == kCodeMismatch) {
    reason = L"logic timer WantUpdate signature mismatch at RVA 0x555600";
    return false;
  }
  const uint8_t* passStart = code.At(kEnginePassStartSite.rva, kEnginePassStartSite.pattern.size());
  if (passStart == nullptr || !MatchPatternFrom(passStart, kEnginePassStartSite.pattern, 0)) {
    reason = L"cEngine::Run pass start does not match at RVA 0x39CCEF";
    return false;
  }
  int32_t displacement = 0;
  std::memcpy(&displacement, passStart + kPassStartCallOperand, sizeof displacement);
  if (displacement != kPassStartCallDisplacement) {
    reason = L"cEngine::Run's first WantUpdate call does not go to RVA 0x555600";
    return false;
  }
  if (wantUpdateChained) *wantUpdateChained = wantUpdateCheck == kCodeChainable;
  return true;
}

}  // namespace tamrisk
