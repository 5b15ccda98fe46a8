#include "tools/report/parse_number.h"

#include <charconv>

namespace tamrisk::report {
namespace {

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9,
                                   1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};

bool ParseWithLibrary(std::string_view text, double& out) {
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, out);
  return error == std::errc() && at == end;
}

}  // namespace

bool ParseDouble(std::string_view text, double& out) {
  // "-ddd.ddd" with at most 18 digits: the digits as an integer divided by an
  // exact power of ten. Below 2^53 both are exact, so the one rounding of the
  // division gives what from_chars gives.
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) i = 1;
  uint64_t digits = 0;
  int count = 0, decimals = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = digits * 10 + static_cast<uint64_t>(c - '0');
      ++count;
      decimals += point;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (i == text.size() && count > 0 && count <= 18 && digits < (uint64_t{1} << 53) &&
      !(point && text.back() == '.')) {
    const double value = static_cast<double>(digits) / kPowersOfTen[decimals];
    out = negative ? -value : value;
    return true;
  }
  return !text.empty() && ParseWithLibrary(text, out);
}

bool ParseInt64(std::string_view text, int64_t& out) {
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, out);
  return !text.empty() && error == std::errc() && at == end;
}

}  // namespace tamrisk::report
