#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "profiler/text_append.h"

namespace tamrisk {
namespace {

// The precisions and widths the reports print with ("%.3f", "%9.4f", ...), and
// a few around them.
struct FixedFormat {
  int precision;
  int width;  // -1: none
};
constexpr FixedFormat kFormats[] = {{0, -1}, {1, -1}, {2, -1}, {3, -1}, {4, -1}, {5, -1}, {6, -1}, {1, 9},
                                    {3, 9},  {4, 9},  {0, 9},  {6, 9},  {3, 5},  {3, 12}, {4, 1},  {1, 30}};

std::string Printf(FixedFormat format, double value) {
  char text[512];
  if (format.width < 0)
    std::snprintf(text, sizeof text, "%.*f", format.precision, value);
  else
    std::snprintf(text, sizeof text, "%*.*f", format.width, format.precision, value);
  return text;
}

std::string Fixed(FixedFormat format, double value) {
  TextBuffer out;
  if (format.width < 0)
    out.AppendFixed(value, format.precision);
  else
    out.AppendFixed(value, format.precision, format.width);
  return std::string(out.View());
}

// Every value must come out exactly as printf writes it, ties included.
void ExpectLikePrintf(double value) {
  for (FixedFormat format : kFormats)
    EXPECT_EQ(Fixed(format, value), Printf(format, value))
        << "%" << format.width << "." << format.precision << "f of " << std::hexfloat << value;
}

TEST(TextBuffer, FixedMatchesPrintfOnTiesAndEdges) {
  const double kNan = std::numeric_limits<double>::quiet_NaN();
  const double kInfinity = std::numeric_limits<double>::infinity();
  const double values[] = {
      // Zero, ties of every precision (exact binary fractions) and near-ties.
      0.0, 0.0625, 0.125, 0.5, 1.5, 2.5, 0.05, 0.15, 0.25, 0.35, 0.45, 0.0005, 2.5e-4, 0.00025, 0.0015, 0.00015,
      5e-5, 0.00005, 1.0005, 2.0045, 9.99995, 99.95, 1234.5, 0.1 + 0.2, 3.0000005, 0x1p-11, 0x3p-12, 1023.0 / 2048,
      // Where the digits of the units stop fitting 8 (and 16) places.
      999.9995, 9999.99995, 99999.9995, 99999.99949999999, 100000.0, 999999.95, 9999999.95, 10000000.05,
      99999999.5, 123456789.0625, 4294967296.5, 1e6, 1e7, 1e8, 1e12, 4.5e12,
      // Where the fast way hands over to the slow one (2^51 / 10^precision).
      0x1p51 / 1e3, std::nextafter(0x1p51 / 1e3, 0.0), 0x1p51 / 10, 0x1p51 / 1e4, 0x1p51, 0x1p52, 0x1p53 + 2,
      4.6e15, 1e16, 1e20, 1.7e308, std::numeric_limits<double>::max(),
      // Tiny values.
      1e-300, 5e-324, std::numeric_limits<double>::min(), 4.9e-7, 5e-7, 5.000001e-7,
      // Signs: none reach the reports, but the writers must still be printf.
      -0.0, -1.25, -0.0004, -0.00005, -1e-7, -2.5, -99999.9995, -1e20,
      kInfinity, -kInfinity, kNan, -kNan};
  for (double value : values) ExpectLikePrintf(value);
}

TEST(TextBuffer, FixedMatchesPrintfOnRandomValues) {
  std::mt19937_64 random(12345);
  std::uniform_real_distribution<double> exponent(-8, 17);
  std::uniform_int_distribution<uint64_t> ticks(0, 1ull << 44);
  for (int i = 0; i < 12000; ++i) {
    ExpectLikePrintf(std::pow(10.0, exponent(random)));
    // Report values are tick counts converted at a measured frequency.
    const double ticks_ = static_cast<double>(ticks(random));
    ExpectLikePrintf(ticks_ * 1e6 / 2994.123456e6);
    ExpectLikePrintf(ticks_ * 1e3 / 3e9 / 5.0);
    // Exact binary fractions: the ties of every precision.
    ExpectLikePrintf(static_cast<double>(ticks(random) % 100000000) / 16384.0);
    // Any bit pattern (NaNs, infinities, subnormals, negatives included).
    ExpectLikePrintf(std::bit_cast<double>(static_cast<uint64_t>(random())));
    if (HasFailure()) return;
  }
}

// A value and an estimate up to 60 ulps away from it: PutFixedNear must print
// the value, whichever side of a tie the estimate falls on.
TEST(TextBuffer, FixedNearPrintsTheExactValue) {
  const auto check = [](double exact, double estimate) {
    char got[3][400];
    *text::PutFixedNear<1>(got[0], estimate, 9, [&] { return exact; }) = 0;
    *text::PutFixedNear<3>(got[1], estimate, 0, [&] { return exact; }) = 0;
    *text::PutFixedNear<4>(got[2], estimate, 9, [&] { return exact; }) = 0;
    EXPECT_EQ(got[0], Printf({1, 9}, exact)) << std::hexfloat << exact << " from " << estimate;
    EXPECT_EQ(got[1], Printf({3, -1}, exact)) << std::hexfloat << exact << " from " << estimate;
    EXPECT_EQ(got[2], Printf({4, 9}, exact)) << std::hexfloat << exact << " from " << estimate;
  };
  // Ties and values next to them, with estimates up to 60 ulps off either way.
  const double ties[] = {0.0625, 0.25, 0.05, 0.0005, 0.00025, 2.5, 1.00005, 1234.5625, 0.15, 99999.9995, 1e6 + 0.5};
  for (double tie : ties) {
    for (double exact : {tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1e300)}) {
      double below = exact, above = exact;
      for (int ulps = 0; ulps <= 60; ++ulps) {
        check(exact, below);
        check(exact, above);
        below = std::nextafter(below, 0.0);
        above = std::nextafter(above, 1e300);
      }
    }
  }
  // The reports' quotients and their products by reciprocals.
  std::mt19937_64 random(99);
  std::uniform_int_distribution<uint64_t> ticks(0, 1ull << 42);
  std::uniform_real_distribution<double> hz(1e6, 5e9), seconds(0.5, 30);
  for (int i = 0; i < 50000 && !HasFailure(); ++i) {
    const double t = static_cast<double>(ticks(random)), frequency = hz(random), window = seconds(random);
    check(t * 1e3 / frequency / window, t * (1e3 / frequency * (1 / window)));
    check(t * 1e6 / frequency, t * (1e6 / frequency));
    const double calls = static_cast<double>(1 + random() % 1000);
    check(t * 1e3 / frequency / calls, t * (1e3 / frequency) / calls);
  }
}

TEST(TextBuffer, IntegersMatchPrintf) {
  std::vector<uint64_t> values = {0, 1, 9, 10, 11, 99, 100, 12345678, 99999999, 100000000, 100000001,
                                  4294967295ull, 4294967296ull, 9999999999999999ull, 10000000000000000ull,
                                  18446744073709551615ull};
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) values.push_back(random() >> (random() % 64));
  for (uint64_t value : values) {
    char expected[64], got[64];
    std::snprintf(expected, sizeof expected, "%" PRIu64, value);
    *text::PutUnsigned(got, value) = 0;
    EXPECT_STREQ(got, expected);
    const auto signedValue = static_cast<int64_t>(value);
    std::snprintf(expected, sizeof expected, "%" PRId64, signedValue);
    *text::PutSigned(got, signedValue) = 0;
    EXPECT_STREQ(got, expected);
    if (HasFailure()) return;
  }
}

// A histogram's sixteen ",%llu" columns, single digits or not.
TEST(TextBuffer, HistogramColumnsMatchPrintf) {
  std::vector<std::array<uint64_t, 16>> cases = {
      {},
      {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9},
      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4, 5},
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10},  // one past a digit, last
      {10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {8, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // single digits whose bits reach 10
      {0, 0, 0, 0, 0, 0, 0, 65536, 0, 0, 0, 0, 0, 0, 0, 1ull << 32},
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 18446744073709551615ull},
  };
  std::mt19937_64 random(3);
  for (int i = 0; i < 5000; ++i) {
    std::array<uint64_t, 16> values;
    const uint64_t limit = i % 2 ? 10 : uint64_t{1} << (random() % 40);
    for (uint64_t& value : values) value = random() % 3 ? random() % limit : 0;
    cases.push_back(values);
  }
  for (const auto& values : cases) {
    std::string expected;
    for (uint64_t value : values) AppendFormat(expected, ",%llu", static_cast<unsigned long long>(value));
    uint64_t columns[16];
    std::copy(values.begin(), values.end(), columns);
    char got[16 * (text::kIntegerRoom + 1) + 8];
    const char* end = text::PutCommaUnsigned16(got, columns);
    EXPECT_EQ(std::string_view(got, static_cast<size_t>(end - got)), expected);
    if (HasFailure()) return;
  }
}

TEST(TextBuffer, PaddedTextMatchesPrintf) {
  for (size_t length : {0, 1, 63, 64, 65, 200}) {
    const std::string label(length, 'x');
    char expected[512];
    std::snprintf(expected, sizeof expected, "%-64s|", label.c_str());
    TextBuffer out;
    out.AppendPadded(label, 64);
    out.Append('|');
    EXPECT_EQ(out.View(), expected) << length;
  }
}

TEST(TextBuffer, IntegersPaddingAndGrowth) {
  TextBuffer out;
  out.AppendUnsigned(18446744073709551615ull);
  out.Append(',');
  out.AppendSigned(-1);
  out.Append(',');
  out.AppendPadded("name", 8);
  out.Append('|');
  out.AppendPadded("longer than the width", 4);
  EXPECT_EQ(out.View(), "18446744073709551615,-1,name    |longer than the width");
  out.Clear();
  EXPECT_TRUE(out.Empty());
  std::string expected;
  for (int i = 0; i < 100000; ++i) {
    out.AppendUnsigned(static_cast<uint64_t>(i));
    out.Append(';');
    expected += std::to_string(i) + ";";
  }
  EXPECT_EQ(out.View(), expected);
}

}  // namespace
}  // namespace tamrisk
