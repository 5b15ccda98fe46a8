/*
 * Feeds tick sequences to TickRanges and compares the text it formats, in which ranges are joined
 * by commas. A new tick can only extend the last range, fall inside it or open another, so the
 * result depends on the order of arrival. The last test hands three such lists to
 * FormatEffectTickLines and checks which of them yield a line.
 */
#include "render/tick_ranges.h"

#include <gtest/gtest.h>

#include <vector>

namespace tamrisk {
namespace {

// Starts from an empty list on each call, so the cases can't affect one another.
std::string Recorded(const std::vector<int32_t>& ticks) {
  TickRanges ranges;
  for (int32_t tick : ticks) ranges.Record(tick);
  return ranges.Format();
}

TEST(TickRanges, RecordsRangesAsTheyArrive) {
  struct Case {
    const char* name;
    std::vector<int32_t> ticks;
    const char* expected;
  };
  // For {1, 2, 5, 2, 3}: 1 and 2 form 1-2, 5 opens a range, the second 2 lies below 5 and opens
  // another, and 3 extends that one to 2-3. In the largest-tick case last + 1 does not fit in
  // int32_t, yet the 0 after it must open its own range.
  const Case cases[] = {
      {"nothing", {}, ""},
      {"a single tick", {4}, "4"},
      {"a run and a gap", {5, 6, 7, 9}, "5-7,9"},
      {"negative ticks are not recorded", {-1, 3, -5, 4}, "3-4"},
      {"only negative ticks", {-2, -1}, ""},
      {"repeats keep the range", {5, 5, 6, 6, 5}, "5-6"},
      {"last + 1 extends", {10, 11}, "10-11"},
      {"last + 2 starts a new range", {10, 12}, "10,12"},
      {"a tick inside the last range keeps its end", {10, 11, 12, 11}, "10-12"},
      {"below the last range's first starts a new range", {10, 11, 9}, "10-11,9"},
      {"an earlier range is not revisited", {1, 2, 5, 2, 3}, "1-2,5,2-3"},
      {"tick zero counts", {0, 1}, "0-1"},
      {"the largest tick does not wrap", {2147483646, 2147483647, 0}, "2147483646-2147483647,0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Recorded(c.ticks), c.expected) << c.name;
}

TEST(TickRanges, KeepsAtMost64Ranges) {
  TickRanges ranges;
  std::string expected;
  for (int32_t i = 0; i < TickRanges::kMaxRanges; ++i) {
    // Steps of ten leave gaps, so each tick opens its own range, from 0 up to 630.
    ranges.Record(i * 10);
    expected += (i > 0 ? "," : "") + std::to_string(i * 10);
  }
  ranges.Record(10000);  // a 65th range: dropped
  EXPECT_EQ(ranges.Format(), expected);
  ranges.Record(631);  // still extends the 64th range (630)
  EXPECT_EQ(ranges.Format(), expected + "-631");
}

TEST(TickRanges, ClearEmpties) {
  TickRanges ranges;
  EXPECT_TRUE(ranges.Empty());
  ranges.Record(-3);
  EXPECT_TRUE(ranges.Empty());
  ranges.Record(3);
  EXPECT_FALSE(ranges.Empty());
  ranges.Clear();
  EXPECT_TRUE(ranges.Empty());
  EXPECT_EQ(ranges.Format(), "");
  ranges.Record(2);  // no leftover from before the clear to extend
  EXPECT_EQ(ranges.Format(), "2");
}

TEST(EffectTickLines, OneLinePerNonEmptyList) {
  TickRanges glow, setUp, removed;
  EXPECT_TRUE(FormatEffectTickLines(glow, setUp, removed).empty());

  for (int32_t t : {5, 6, 7, 9}) glow.Record(t);
  EXPECT_EQ(FormatEffectTickLines(glow, setUp, removed),
            std::vector<std::string>{"  effect glow list drawn at session ticks 5-7,9"});

  setUp.Record(12);
  setUp.Record(13);
  EXPECT_EQ(
      FormatEffectTickLines(glow, setUp, removed),
      (std::vector<std::string>{"  effect glow list drawn at session ticks 5-7,9",
                                "  effect outline list set up at session ticks 12-13 (entries removed at none)"}));

  // With a removal recorded, its ticks take the place of "none" in the brackets, while the cleared
  // glow list loses its line.
  removed.Record(13);
  glow.Clear();
  EXPECT_EQ(FormatEffectTickLines(glow, setUp, removed),
            std::vector<std::string>{"  effect outline list set up at session ticks 12-13 (entries removed at 13)"});

  setUp.Clear();  // removals alone give no line
  EXPECT_TRUE(FormatEffectTickLines(glow, setUp, removed).empty());
}

}  // namespace
}  // namespace tamrisk
