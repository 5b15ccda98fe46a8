#include "session/session_log.h"

#include <cwchar>
#include <vector>

namespace tamrisk {

std::wstring FormatSessionText(size_t limit, const wchar_t* format, va_list args) {
  std::vector<wchar_t> buffer(limit + 1);
  va_list copy;
  va_copy(copy, args);
  const int written = std::vswprintf(buffer.data(), buffer.size(), format, copy);
  va_end(copy);
  // A text longer than the buffer fails here on some C libraries and is cut on others.
  if (written < 0) return buffer[0] != 0 ? std::wstring(buffer.data()) : std::wstring();
  return std::wstring(buffer.data(), static_cast<size_t>(written) < limit ? written : limit);
}

std::wstring FormatSessionTextOf(size_t limit, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring text = FormatSessionText(limit, format, args);
  va_end(args);
  return text;
}

}  // namespace tamrisk
