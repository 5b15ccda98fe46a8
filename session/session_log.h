#pragma once
// The session's log lines: "Session: " and a printf-formatted text (wide
// strings as %ls), cut to 1024 characters, failure lines to 768.
#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

namespace tamrisk {

inline constexpr size_t kSessionLineLimit = 1024;
inline constexpr size_t kSessionFailureLimit = 768;

// The text after "Session: "; cut to `limit` characters, empty on a format error.
std::wstring FormatSessionText(size_t limit, const wchar_t* format, va_list args);
std::wstring FormatSessionTextOf(size_t limit, const wchar_t* format, ...);

#if defined(_WIN32)
// Writes "Session: " + the text to the plugin's log.
void SessionLogText(int level, std::wstring_view text);
// The same for a printf-formatted text.
void SessionLog(int level, const wchar_t* format, ...);
#endif

}  // namespace tamrisk
