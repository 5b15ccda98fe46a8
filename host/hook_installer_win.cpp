/*
 * Wraps the MinHook calls so that a failure becomes false with a reason text; on success the
 * reason is left untouched. HookInit has to succeed before CreateHook, and created hooks take
 * effect only through EnableAllHooks.
 */
#include "hookengine/MinHook.h"
#include "host/hook_installer.h"

namespace tamrisk {

bool HookInit(std::wstring& reason) {
  const MH_STATUS status = MH_Initialize();
  // Counting an earlier initialisation as success lets several callers each call this.
  if (status == MH_OK || status == MH_ERROR_ALREADY_INITIALIZED) return true;
  reason = HookFailure(L"MH_Initialize", status);
  return false;
}

bool CreateHook(void* target, void* detour, void** trampoline, std::wstring_view name, std::wstring& reason) {
  const MH_STATUS status = MH_CreateHook(target, detour, trampoline);
  if (status == MH_OK) return true;
  std::wstring call = L"MH_CreateHook(";
  call += name;
  call += L")";
  reason = HookFailure(call, status);
  return false;
}

bool EnableAllHooks(std::wstring& reason) {
  const MH_STATUS status = MH_EnableHook(MH_ALL_HOOKS);
  if (status == MH_OK) return true;
  reason = HookFailure(L"MH_EnableHook(all)", status);
  return false;
}

}  // namespace tamrisk
