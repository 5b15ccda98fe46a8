#include "tools/common/format_number.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace tamrisk {
namespace {

constexpr double kScale[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

}  // namespace

void AppendNumber(std::string& out, double value, int decimals) {
  char text[40];
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  decimals = decimals < 0 ? 0 : decimals > 9 ? 9 : decimals;
  const double scaled = std::round(value * kScale[decimals]);
  if (std::fabs(scaled) >= 9e15) {
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    out.append(text, error == std::errc() ? end : text);
    return;
  }
  auto units = static_cast<int64_t>(scaled);
  if (units == 0) {
    out += '0';
    return;
  }
  if (units < 0) {
    out += '-';
    units = -units;
  }
  // The digits, the last `decimals` of them after the point, trailing zeros dropped.
  const auto [end, error] = std::to_chars(text, text + sizeof text, units);
  (void)error;
  const int length = static_cast<int>(end - text);
  int kept = decimals;
  while (kept > 0 && text[length - decimals + kept - 1] == '0') --kept;
  const int whole = length - decimals;
  if (whole <= 0) {
    out += '0';
  } else {
    out.append(text, static_cast<size_t>(whole));
  }
  if (kept == 0) return;
  out += '.';
  for (int i = whole; i < 0; ++i) out += '0';
  const int first = whole < 0 ? 0 : whole;
  out.append(text + first, static_cast<size_t>(length - decimals + kept - first));
}

std::string NumberText(double value, int decimals) {
  std::string text;
  AppendNumber(text, value, decimals);
  return text;
}

}  // namespace tamrisk
