/*
 * Formats summary records to text and reads them back with the strict ParseSummary, so values, key
 * order and line ends are checked together. Fields supplies a record, Format turns it into a
 * string, and the last test feeds the parser damaged text, since the other two rely on its
 * refusals.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "session/session_summary.h"
#include "tests/session/summary_parser.h"

namespace tamrisk {
namespace {

using session_test::ParseSummary;

SummaryFields Fields(int32_t rate, uint32_t ticks, bool stopped) {
  SummaryFields fields;
  // The final 890 has no counterpart in the expected text, which stops at whole seconds.
  fields.created = {2026, 3, 4, 5, 6, 7, 890};
  fields.rate = rate;
  fields.passLimit = 4;
  fields.ticks = ticks;
  fields.markers = 7;
  fields.rilmont = true;
  fields.fpsunlock = false;
  fields.stopped = stopped;
  return fields;
}

std::string Format(const SummaryFields& fields) {
  char text[kSummaryCapacity];
  // The length must leave out the terminating null, because it becomes the size of the string
  // below.
  const size_t length = FormatSummary(fields, text);
  EXPECT_EQ(length, std::strlen(text));
  return std::string(text, length);
}

TEST(SessionSummary, ARecordingStoppedAfter600TicksAt60HzLastsTenSeconds) {
  const auto values = ParseSummary(Format(Fields(60, 600, true)));
  ASSERT_TRUE(values.has_value());
  const std::map<std::string, std::string> expected = {
      {"created", "2026-03-04 05:06:07"}, {"rate", "60"},    {"pass_limit", "4"},
      {"ticks", "600"},                   {"seconds", "10.00"}, {"markers", "7"},
      {"rilmont", "1"},                   {"fpsunlock", "0"},   {"stopped", "1"}};
  EXPECT_EQ(*values, expected);
}

TEST(SessionSummary, SecondsAreTicksOverRateAndZeroBelowOneTickPerSecond) {
  // A rate of zero or below gives 0.00 instead of a division. Decimals are rounded: 7 / 60 is
  // 0.1167 and prints as 0.12. The largest tick count needs more digits than a float holds.
  const struct {
    int32_t rate;
    uint32_t ticks;
    const char* seconds;
  } rows[] = {{0, 600, "0.00"}, {-5, 600, "0.00"}, {60, 0, "0.00"}, {60, 7, "0.12"}, {3, 1, "0.33"},
              {1, 4294967295u, "4294967295.00"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.rate);
    const auto values = ParseSummary(Format(Fields(row.rate, row.ticks, false)));
    ASSERT_TRUE(values.has_value());
    EXPECT_EQ(values->at("seconds"), row.seconds);
    EXPECT_EQ(values->at("rate"), std::to_string(row.rate));
    EXPECT_EQ(values->at("ticks"), std::to_string(row.ticks));
    EXPECT_EQ(values->at("stopped"), "0");
  }
}

TEST(SessionSummary, TheParserRefusesTruncatedTextAndMissingOrExtraKeys) {
  const std::string text = Format(Fields(60, 600, true));
  ASSERT_TRUE(ParseSummary(text).has_value());
  // Without its newline the ninth line has no end, so it is refused although its value is there.
  EXPECT_FALSE(ParseSummary(text.substr(0, text.size() - 1)).has_value());
  EXPECT_FALSE(ParseSummary(text.substr(0, text.find("stopped="))).has_value());
  EXPECT_FALSE(ParseSummary(text + "extra=1\n").has_value());
  std::string withoutMarkers = text;
  withoutMarkers.erase(withoutMarkers.find("markers="), std::strlen("markers=7\n"));
  EXPECT_FALSE(ParseSummary(withoutMarkers).has_value());
}

}  // namespace
}  // namespace tamrisk
