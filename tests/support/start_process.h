#pragma once
// Starting a test program (header-only; test programs only).
#include <windows.h>

#include <string>

#include "tests/support/win_files.h"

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

struct ProcessRun {
  DWORD startError = 0;   // 0 when the process started
  bool finished = false;  // false when it had to be killed after the time-out
  DWORD exitCode = 0;
  std::string output;     // what it printed on stdout and stderr
};

// Runs the command line in the folder with stdout and stderr going to
// outputPath (read back, then deleted) and waits for it, at most timeoutMs.
inline ProcessRun RunCapturingOutput(std::wstring commandLine, const std::wstring& folder,
                                     const std::wstring& outputPath, DWORD timeoutMs) {
  ProcessRun run;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE output = CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  if (output == INVALID_HANDLE_VALUE) {
    run.startError = GetLastError();
    return run;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = output;
  startup.hStdError = output;
  PROCESS_INFORMATION process{};
  run.startError = StartProcess(nullptr, commandLine, folder, startup, process);
  CloseHandle(output);
  if (run.startError != 0) return run;
  run.finished = WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0;
  if (!run.finished) TerminateProcess(process.hProcess, 99);
  GetExitCodeProcess(process.hProcess, &run.exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  run.output = ReadFileBytes(outputPath);
  DeleteFileW(outputPath.c_str());
  return run;
}

}  // namespace tamrisk::testing
