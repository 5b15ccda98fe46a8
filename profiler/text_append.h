#pragma once
// printf-style appending to a growing narrow string, for report rows and log lines
// that may be longer than a fixed buffer.
#include <string>

namespace tamrisk {

void AppendFormat(std::string& out, const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));

}  // namespace tamrisk
