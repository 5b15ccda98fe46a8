#pragma once
// A strict reader of the summary text: exactly the nine keys in their order, one
// "key=value\n" line each, nothing before, between or after.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tamrisk::session_test {

inline constexpr std::array<std::string_view, 9> kSummaryKeys = {
    "created", "rate", "pass_limit", "ticks", "seconds", "markers", "rilmont", "fpsunlock", "stopped"};

inline std::optional<std::map<std::string, std::string>> ParseSummary(std::string_view text) {
  std::map<std::string, std::string> values;
  for (std::string_view key : kSummaryKeys) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = text.substr(0, end);
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != '=') return std::nullopt;
    values[std::string(key)] = std::string(line.substr(key.size() + 1));
    text.remove_prefix(end + 1);
  }
  if (!text.empty()) return std::nullopt;
  return values;
}

}  // namespace tamrisk::session_test
