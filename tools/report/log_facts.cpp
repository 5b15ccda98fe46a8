#include "tools/report/log_facts.h"

#include <charconv>

namespace tamrisk::report {

LogFacts ParseLogFacts(std::string_view text) {
  LogFacts facts;
  facts.read = true;
  bool banner = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);

    constexpr std::string_view kPid = " (ASI plugin), PID ";
    if (const size_t at = line.find(kPid); !banner && at != std::string_view::npos && line.find("Tamrisk ") < at) {
      const char* digits = line.data() + at + kPid.size();
      uint32_t pid = 0;
      const auto [after, error] = std::from_chars(digits, line.data() + line.size(), pid);
      if (error == std::errc() && after != digits) {
        facts.processId = pid;
        banner = true;
      }
      continue;
    }
    constexpr std::string_view kHost = "] Host: ";
    if (const size_t at = line.find(kHost); at != std::string_view::npos) {
      const std::string_view path = line.substr(at + kHost.size());
      const size_t slash = path.find_last_of("\\/");
      const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
      if (!file.empty()) facts.application = std::string(file);
      continue;
    }
    if (line.find("] [INFO] DXGI present: ") != std::string_view::npos) facts.dxgiPresent = true;
    if (line.find("DXGI present") != std::string_view::npos && line.find("GL presents from now on") != std::string_view::npos)
      facts.dxgiPresent = false;
  }
  return facts;
}

}  // namespace tamrisk::report
