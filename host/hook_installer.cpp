/*
 * Builds the reason texts for failed hook-engine calls, joining the caller's description of the
 * call to the engine's own status name.
 */
#include "host/hook_installer.h"

#include "core/wide_text.h"
#include "hookengine/MinHook.h"

namespace tamrisk {

std::wstring HookStatusName(int status) { return WidenAscii(MH_StatusToString(static_cast<MH_STATUS>(status))); }

std::wstring HookFailure(std::wstring_view call, int status) {
  std::wstring reason(call);
  reason += L" failed: ";
  reason += HookStatusName(status);
  return reason;
}

}  // namespace tamrisk
