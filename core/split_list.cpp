/*
 * Breaks a comma list into narrow strings and reads the number an item starts with.
 */
#include "core/split_list.h"

#include <cstdlib>

namespace tamrisk {

std::vector<std::string> SplitList(std::wstring_view value) {
  std::vector<std::string> items;
  std::string current;
  auto finish = [&] {
    if (!current.empty()) items.push_back(std::move(current));
    // A moved-from string has no promised content, so it must be cleared before the next item is
    // collected.
    current.clear();
  };
  for (wchar_t c : value) {
    if (c == L' ' || c == L'\t') continue;
    if (c == L',') {
      finish();
      continue;
    }
    current.push_back(static_cast<char>(c & 0xFF));
  }
  finish();
  return items;
}

long long LeadingInteger(std::string_view item) {
  // strtoll needs a terminator, which a view does not promise, hence the copy.
  const std::string text(item);
  return std::strtoll(text.c_str(), nullptr, 10);
}

}  // namespace tamrisk
