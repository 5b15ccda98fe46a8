#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tamrisk {

// Splits a comma list from the INI file: spaces and tabs are dropped wherever they
// stand, empty items are never listed, and each character keeps only its low byte.
std::vector<std::string> SplitList(std::wstring_view value);

// Reads a signed decimal from an item's leading digits (an optional sign first); 0 without any.
long long LeadingInteger(std::string_view item);

}  // namespace tamrisk
