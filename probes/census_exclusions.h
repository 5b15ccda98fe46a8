#pragma once
// The class-name patterns the census leaves alone: a comma list from the
// settings, each pattern a prefix of the rendered name; a namespace pattern
// ("std::") also catches template names, which the catalogue keeps in their
// decorated form ("?$vector@Vfoo@@V?$allocator@Vfoo@@@std@@@std@@").
#include <string>
#include <string_view>
#include <vector>

namespace tamrisk {

// Spaces and tabs dropped anywhere, characters narrowed to their low byte,
// empty items skipped; "-" alone is the empty list.
std::vector<std::string> SplitExclusions(std::wstring_view text);

bool MatchesExclusion(std::string_view className, std::string_view pattern);

// True when any pattern matches.
bool IsExcluded(std::string_view className, const std::vector<std::string>& patterns);

}  // namespace tamrisk
