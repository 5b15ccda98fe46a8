#include "core/process_claim_win.h"

#include <windows.h>

#include <string>

namespace tamrisk {
namespace {

// One name per process, so games running side by side each get their own plugin.
std::wstring ProcessClaimName(DWORD processId) { return L"Local\\Tamrisk.active." + std::to_wstring(processId); }

}  // namespace

bool ClaimProcess() {
  const HANDLE claim = CreateMutexW(nullptr, FALSE, ProcessClaimName(GetCurrentProcessId()).c_str());
  const DWORD error = GetLastError();
  // Access denied means the name exists under rights we were not given: also taken.
  if (claim == nullptr) return error != ERROR_ACCESS_DENIED;
  if (error == ERROR_ALREADY_EXISTS) {
    CloseHandle(claim);
    return false;
  }
  return true;  // kept open for the life of the process: the claim
}

}  // namespace tamrisk
