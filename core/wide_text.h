#pragma once
// Text conversions and formatting shared by every subsystem. Log messages and
// paths are wide strings; engine names and many report lines are built narrow.
#include <string>
#include <string_view>

namespace tamrisk {

// printf-style into a 2048-byte buffer; cut to 2047 characters; empty on a format error.
std::string FormatNarrow(const char* format, ...) __attribute__((format(printf, 1, 2)));

// UTF-8 to the platform's wide encoding (UTF-16 on Windows); empty for empty input.
std::wstring Utf8ToWide(std::string_view text);

// Wide text to UTF-8; empty when the input is empty or holds an unpaired surrogate.
std::string WideToUtf8(std::wstring_view text);

// Widens ASCII text character by character (numbers, fixed words).
std::wstring WidenAscii(std::string_view text);

}  // namespace tamrisk
