/*
 * Checks the text helpers behind the reports: names made fit for a CSV field, percentiles by
 * rounded rank, and zone paths built from learned nodes. A path is joined from names that have had
 * their own commas and slashes replaced, so a slash in it is a separator.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "profiler/node_catalogue.h"
#include "profiler/report_text.h"

namespace tamrisk {
namespace {

TEST(CsvName, ReplacesSeparators) {
  const std::pair<const char*, const char*> cases[] = {
      {"GameLoop", "GameLoop"},
      {"a,b", "a b"},
      {"a/b", "a\\b"},
      {"tab\there", "tab here"},
      {"lf\ncr\r", "lf cr "},
      {"\"quoted\"", " quoted "},
      {"", ""},
  };
  for (auto [in, expected] : cases) EXPECT_EQ(CsvName(in), expected) << in;
}

TEST(Percentile, PicksTheRoundedRank) {
  const std::vector<double> none;
  EXPECT_EQ(Percentile(none, 0.5), 0);
  const std::vector<double> one = {7};
  for (double p : {0.0, 0.5, 0.9, 0.99, 1.0}) EXPECT_EQ(Percentile(one, p), 7) << p;

  std::vector<double> hundred;
  for (int i = 1; i <= 100; ++i) hundred.push_back(i);
  // Index floor(99 p + 0.5).
  EXPECT_EQ(Percentile(hundred, 0.50), 51);
  // 99 * 0.9 + 0.5 = 89.6, so index 89, which holds 90.
  EXPECT_EQ(Percentile(hundred, 0.90), 90);
  EXPECT_EQ(Percentile(hundred, 0.95), 95);
  EXPECT_EQ(Percentile(hundred, 0.99), 99);
  EXPECT_EQ(Percentile(hundred, 1.0), 100);
  EXPECT_EQ(Percentile(hundred, 2.0), 100) << "clamped to the last value";

  const std::vector<double> four = {1, 2, 3, 4};
  EXPECT_EQ(Percentile(four, 0.5), 3);  // floor(1.5 + 0.5) = 2
  EXPECT_EQ(Percentile(four, 0.1), 1);
}

ZoneNodeView ViewOf(int32_t parent, const char* name) {
  ZoneNodeView view;
  view.parent = parent;
  // Leaves the last character untouched; a shorter name is filled up with zeros, so it is
  // terminated.
  std::strncpy(view.name, name, kZoneNameChars - 1);
  return view;
}

TEST(ZonePath, WalksUpTheKnownParents) {
  NodeCatalogue catalogue;
  catalogue.Learn(10, ViewOf(-1, "EngineLoop"));
  catalogue.Learn(20, ViewOf(10, "Render,All"));
  catalogue.Learn(30, ViewOf(20, "a/b"));
  catalogue.Learn(40, ViewOf(99, "Orphan"));  // parent never read
  catalogue.Learn(50, ViewOf(50, "Loop"));    // a cycle ends after 80 nodes

  EXPECT_EQ(catalogue.ZonePath(10), "EngineLoop");
  EXPECT_EQ(catalogue.ZonePath(30), "EngineLoop/Render All/a\\b");
  EXPECT_EQ(catalogue.ZonePath(40), "?/Orphan");
  EXPECT_EQ(catalogue.ZonePath(7), "?");
  // Slots run from 0 to kZoneSlots - 1, so this is the first number out of range.
  EXPECT_EQ(catalogue.ZonePath(kZoneSlots), "?");
  // One name here and 79 from the loop make the 80 nodes at which the walk stops.
  std::string loop = "Loop";
  for (int i = 1; i < 80; ++i) loop += "/Loop";
  EXPECT_EQ(catalogue.ZonePath(50), loop);
}

}  // namespace
}  // namespace tamrisk
