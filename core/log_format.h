#pragma once
// The log's line format, kept apart from the file so both builds test it.
#include <cstdint>
#include <string>
#include <string_view>

namespace tamrisk {

enum LogLevel : int { kDebug = 0, kInfo = 1, kWarn = 2, kError = 3 };

struct LocalTime {
  uint16_t year, month, day, hour, minute, second, millisecond;
};

// "DEBUG", "INFO", "WARN", "ERROR"; "UNKNOWN" for any other value.
const wchar_t* LogLevelWord(int level);

// "[YYYY-MM-DD hh:mm:ss.mmm] [LEVEL] " + message + CR LF, in UTF-8.
// Empty when the message cannot be converted.
std::string FormatLogLine(int level, const LocalTime& time, std::wstring_view message);

}  // namespace tamrisk
