/*
 * Prefixes session texts and passes them to the plugin's log, the formatted variant by way of the
 * plain one.
 */
#include "core/log.h"
#include "session/session_log.h"

namespace tamrisk {

void SessionLogText(int level, std::wstring_view text) {
  std::wstring line = L"Session: ";
  line += text;
  LogLine(level, line);
}

void SessionLog(int level, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  // The prefix is added afterwards and does not count towards the limit.
  const std::wstring text = FormatSessionText(level >= kError ? kSessionFailureLimit : kSessionLineLimit, format, args);
  va_end(args);
  SessionLogText(level, text);
}

}  // namespace tamrisk
