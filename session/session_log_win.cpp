#include "core/log.h"
#include "session/session_log.h"

namespace tamrisk {

void SessionLog(int level, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  const std::wstring text = FormatSessionText(level >= kError ? kSessionFailureLimit : kSessionLineLimit, format, args);
  va_end(args);
  LogLine(level, L"Session: " + text);
}

}  // namespace tamrisk
