#pragma once
// Small text and statistics helpers shared by every report.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tamrisk {

// Makes a name safe as one CSV field and one path element: tab, line feed,
// carriage return, double quote and comma become a space, "/" becomes "\".
std::string CsvName(std::string_view name);

// v[min(n-1, floor((n-1)*p + 0.5))] of ascending values; 0 for none.
double Percentile(std::span<const double> sorted, double p);

}  // namespace tamrisk
