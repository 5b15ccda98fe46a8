#pragma once
// The plugin's log beside the DLL: one UTF-8 line per call, one write per line,
// callable from any thread before or after it is opened.
#include <string>
#include <string_view>

#include "core/log_format.h"
#include "core/wide_text.h"

namespace tamrisk {

// Opens the log for appending (sharing read, write and delete); later calls are no-ops.
bool OpenLog(const std::wstring& path);

void LogLine(int level, const wchar_t* message, size_t length);

inline void LogLine(int level, std::wstring_view message) { LogLine(level, message.data(), message.size()); }

// For lines built narrow with FormatNarrow (UTF-8).
inline void LogNarrow(int level, std::string_view message) {
  const std::wstring wide = Utf8ToWide(message);
  LogLine(level, wide);
}

}  // namespace tamrisk
