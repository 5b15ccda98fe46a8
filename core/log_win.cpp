#include <windows.h>

#include "core/append_target_win.h"
#include "core/log.h"
#include "core/whole_append.h"

namespace tamrisk {
namespace {

SRWLOCK g_logLock = SRWLOCK_INIT;
HANDLE g_logFile = INVALID_HANDLE_VALUE;
WholeAppender g_logEnd;  // under the lock

}  // namespace

bool OpenLog(const std::wstring& path) {
  AcquireSRWLockExclusive(&g_logLock);
  if (g_logFile == INVALID_HANDLE_VALUE) {
    // Write access as well as append: a line that cannot be written whole (a full
    // disk) is cut back off the file, so the next line never starts inside it.
    g_logFile = CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_WRITE_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (g_logFile != INVALID_HANDLE_VALUE) g_logEnd = WholeAppender(SeekToEnd(g_logFile));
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

  // Only the write is serialised; each line is one write at the end, so lines never
  // interleave, and a line that fails is dropped whole.
  AcquireSRWLockExclusive(&g_logLock);
  if (g_logFile != INVALID_HANDLE_VALUE && !line.empty()) {
    HandleTarget file(g_logFile, false);
    uint32_t error = 0;
    g_logEnd.Append(file, line, error);
  }
  ReleaseSRWLockExclusive(&g_logLock);
}

}  // namespace tamrisk
