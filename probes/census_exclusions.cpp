/*
 * Turns the settings text into class-name patterns and tests names against them, stopping at the
 * first match.
 */
#include "probes/census_exclusions.h"

#include "core/split_list.h"

namespace tamrisk {

std::vector<std::string> SplitExclusions(std::wstring_view text) {
  std::vector<std::string> patterns = SplitList(text);
  if (patterns.size() == 1 && patterns[0] == "-") patterns.clear();
  return patterns;
}

bool MatchesExclusion(std::string_view className, std::string_view pattern) {
  if (className.starts_with(pattern)) return true;
  // "ns::" against a template: the namespace appears decorated as "@ns@@".
  if (pattern.size() <= 2 || !pattern.ends_with("::") || !className.starts_with("?$")) return false;
  // For "std::" this builds "@std@@", which occurs in "?$allocator@Vfoo@@@std@@".
  std::string decorated = "@";
  decorated.append(pattern.substr(0, pattern.size() - 2));
  decorated.append("@@");
  // The search covers the whole name, so a template with only an argument from the namespace
  // matches too.
  return className.find(decorated) != std::string_view::npos;
}

bool IsExcluded(std::string_view className, const std::vector<std::string>& patterns) {
  for (const std::string& pattern : patterns) {
    if (MatchesExclusion(className, pattern)) return true;
  }
  return false;
}

}  // namespace tamrisk
