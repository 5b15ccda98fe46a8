/*
 * Checks the choice of the earliest thread on lists of thread id and creation time, so no live
 * threads are needed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/main_thread.h"

namespace tamrisk {
namespace {

struct PickCase {
  const char* what;
  std::vector<ThreadCreation> threads;
  std::uint32_t expected;
};

void PrintTo(const PickCase& c, std::ostream* os) { *os << c.what; }

class PickEarliestThreadTest : public ::testing::TestWithParam<PickCase> {};

TEST_P(PickEarliestThreadTest, TakesTheSmallestCreationTime) {
  EXPECT_EQ(PickEarliestThread(GetParam().threads), GetParam().expected) << GetParam().what;
}

// An empty list gives 0. Only a strictly smaller time replaces the current choice: with 400, 100,
// 100 thread 7 takes over from 5, and 8 does not displace it. A creation time of 0 counts as the
// earliest.
INSTANTIATE_TEST_SUITE_P(
    Snapshots, PickEarliestThreadTest,
    ::testing::Values(PickCase{"none", {}, 0},
                      PickCase{"one", {{42, 900}}, 42},
                      PickCase{"earliest last", {{7, 300}, {8, 200}, {9, 100}}, 9},
                      PickCase{"earliest in the middle", {{7, 300}, {8, 100}, {9, 200}}, 8},
                      PickCase{"tie keeps the first listed", {{7, 100}, {8, 100}, {9, 300}}, 7},
                      PickCase{"tie after a later one", {{5, 400}, {7, 100}, {8, 100}}, 7},
                      PickCase{"zero creation time", {{5, 400}, {6, 0}}, 6}));

}  // namespace
}  // namespace tamrisk
