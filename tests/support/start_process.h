#pragma once
// Starting a test program (header-only; test programs only).
#include <windows.h>

#include <string>

namespace tamrisk::testing {

// CreateProcessW with inherited handles, tried up to three times: on a loaded
// machine wine has failed to start a freshly copied game now and then (error
// 1359, no output at all). Returns 0 once started, else the last error.
inline DWORD StartProcess(const wchar_t* exe, std::wstring& commandLine, const std::wstring& folder,
                          STARTUPINFOW& startup, PROCESS_INFORMATION& process) {
  DWORD error = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) Sleep(250);
    if (CreateProcessW(exe, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(), &startup,
                       &process)) {
      return 0;
    }
    error = GetLastError();
  }
  return error;
}

}  // namespace tamrisk::testing
