/*
 * Cleans names for CSV output and picks percentiles by nearest rank.
 */
#include "profiler/report_text.h"

#include <cmath>

namespace tamrisk {

std::string CsvName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c == '\t' || c == '\n' || c == '\r' || c == '"' || c == ',')
      c = ' ';
    else if (c == '/')
      c = '\\';
  }
  return out;
}

double Percentile(std::span<const double> sorted, double p) {
  const size_t n = sorted.size();
  if (n == 0) return 0;
  // Rounds to the nearest rank: n = 10 and p = 0.95 give floor(9 * 0.95 + 0.5) = floor(9.05) = 9,
  // the last value.
  const double position = std::floor(static_cast<double>(n - 1) * p + 0.5);
  const size_t index = position <= 0 ? 0 : static_cast<size_t>(position);
  return sorted[index < n - 1 ? index : n - 1];
}

}  // namespace tamrisk
