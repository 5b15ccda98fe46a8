/*
 * Turns a stored type name into C++ scope order by splitting it at '@' and joining the pieces in
 * reverse.
 */
#include "host/type_name.h"

#include <vector>

namespace tamrisk {

std::string RenderTypeName(std::string_view stored) {
  if (!stored.starts_with(".?AV") && !stored.starts_with(".?AU")) return std::string(stored);
  std::string_view rest = stored.substr(4);
  // Templates leave before the split, which would cut through their encoded arguments.
  if (rest.size() > 1 && rest.starts_with("?$")) return std::string(rest);
  if (rest.size() > 1 && rest.ends_with("@@")) rest.remove_suffix(2);

  // Scopes are stored innermost first: Inner@Outer@ns.
  std::vector<std::string_view> pieces;
  while (!rest.empty()) {
    const std::size_t at = rest.find('@');
    const std::string_view piece = rest.substr(0, at);
    // Empty pieces add no stray "::", so A@@B becomes B::A.
    if (!piece.empty()) pieces.push_back(piece);
    if (at == std::string_view::npos) break;
    rest.remove_prefix(at + 1);
  }
  std::string rendered;
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
    if (!rendered.empty()) rendered += "::";
    rendered += *it;
  }
  return rendered;
}

}  // namespace tamrisk
