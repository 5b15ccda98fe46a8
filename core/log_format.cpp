/*
 * Builds one log line as wide text and converts it to UTF-8 in a single step at the end, so prefix
 * and message succeed or fail together.
 */
#include "core/log_format.h"

#include <cwchar>

#include "core/wide_text.h"

namespace tamrisk {

const wchar_t* LogLevelWord(int level) {
  switch (level) {
    case kDebug: return L"DEBUG";
    case kInfo: return L"INFO";
    case kWarn: return L"WARN";
    case kError: return L"ERROR";
    default: return L"UNKNOWN";
  }
}

std::string FormatLogLine(int level, const LocalTime& time, std::wstring_view message) {
  wchar_t prefix[64];
  // The prefix fits: seven fields of five digits with UNKNOWN would make 54 characters, and usual
  // ones with ERROR make 34.
  int length = std::swprintf(prefix, 64, L"[%04u-%02u-%02u %02u:%02u:%02u.%03u] [%ls] ", unsigned{time.year},
                             unsigned{time.month}, unsigned{time.day}, unsigned{time.hour}, unsigned{time.minute},
                             unsigned{time.second}, unsigned{time.millisecond}, LogLevelWord(level));
  if (length < 0) length = 0;  // cannot happen with these fields; a cut prefix beats a lost line
  std::wstring line(prefix, static_cast<size_t>(length));
  line.append(message);
  line.append(L"\r\n");
  return WideToUtf8(line);
}

}  // namespace tamrisk
