#include <windows.h>

#include "core/log.h"

namespace tamrisk {
namespace {

SRWLOCK g_logLock = SRWLOCK_INIT;
HANDLE g_logFile = INVALID_HANDLE_VALUE;

}  // namespace

bool OpenLog(const std::wstring& path) {
  AcquireSRWLockExclusive(&g_logLock);
  if (g_logFile == INVALID_HANDLE_VALUE) {
    g_logFile = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  const bool open = g_logFile != INVALID_HANDLE_VALUE;
  ReleaseSRWLockExclusive(&g_logLock);
  return open;
}

void LogLine(int level, const wchar_t* message, size_t length) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  const LocalTime time{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
  const std::string line = FormatLogLine(level, time, std::wstring_view(message, length));

  // Only the write is serialised; each line is one append, so lines never interleave.
  AcquireSRWLockExclusive(&g_logLock);
  if (g_logFile != INVALID_HANDLE_VALUE && !line.empty()) {
    DWORD written = 0;
    WriteFile(g_logFile, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  }
  ReleaseSRWLockExclusive(&g_logLock);
}

}  // namespace tamrisk
