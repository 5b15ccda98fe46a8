#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "profiler/text_append.h"

namespace tamrisk {
namespace {

std::string Printf(const char* format, double value) {
  char text[512];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Fixed(double value, int precision, int width = -1) {
  TextBuffer out;
  if (width < 0)
    out.AppendFixed(value, precision);
  else
    out.AppendFixed(value, precision, width);
  return std::string(out.View());
}

// Every value must come out exactly as printf writes it, ties included.
void ExpectLikePrintf(double value) {
  EXPECT_EQ(Fixed(value, 1), Printf("%.1f", value)) << value;
  EXPECT_EQ(Fixed(value, 3), Printf("%.3f", value)) << value;
  EXPECT_EQ(Fixed(value, 4), Printf("%.4f", value)) << value;
  EXPECT_EQ(Fixed(value, 0), Printf("%.0f", value)) << value;
  EXPECT_EQ(Fixed(value, 1, 9), Printf("%9.1f", value)) << value;
  EXPECT_EQ(Fixed(value, 3, 9), Printf("%9.3f", value)) << value;
  EXPECT_EQ(Fixed(value, 4, 9), Printf("%9.4f", value)) << value;
}

TEST(TextBuffer, FixedMatchesPrintfOnTiesAndEdges) {
  const double values[] = {0.0,     0.0625,   0.125,  0.5,       1.5,    2.5,       0.05,      0.15,    0.25,
                           0.35,    0.0005,   0.0015, 1.0005,    2.0045, 999.9995,  1e-300,    5e-324,  123456789.0625,
                           4.5e12,  4.6e15,   1e20,   1.7e308,   -0.0,   -1.25,     -0.0004,   9.99995, 0.00005,
                           1234.5,  99.95,    0.45,   3.0000005, 1e6,    4294967296.5, 0.1 + 0.2};
  for (double value : values) ExpectLikePrintf(value);
}

TEST(TextBuffer, FixedMatchesPrintfOnRandomValues) {
  std::mt19937_64 random(12345);
  std::uniform_real_distribution<double> exponent(-8, 13);
  std::uniform_int_distribution<uint64_t> ticks(0, 1ull << 44);
  for (int i = 0; i < 40000; ++i) {
    ExpectLikePrintf(std::pow(10.0, exponent(random)));
    // Report values are tick counts converted at a measured frequency.
    const double ticks_ = static_cast<double>(ticks(random));
    ExpectLikePrintf(ticks_ * 1e6 / 2994.123456e6);
    ExpectLikePrintf(ticks_ * 1e3 / 3e9 / 5.0);
    // Exact binary fractions: the ties of every precision.
    ExpectLikePrintf(static_cast<double>(ticks(random) % 100000000) / 16384.0);
    if (HasFailure()) return;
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
